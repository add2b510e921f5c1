#include "internal/testsupport/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace orvanta::testing {
namespace {

std::string makeTemporaryHome() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-cli-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// argv or envp for execve: pointers into the given texts, null-terminated.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    readEnd = fds[0];
    writeEnd = fds[1];
  }
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Feeds stdin and drains both output pipes until they close or the deadline passes.
bool pump(int stdinFd, const std::string& stdinText, int stdoutFd, int stderrFd,
          CliOutcome& outcome, std::chrono::steady_clock::time_point deadline) {
  std::size_t written = 0;
  if (stdinText.empty()) closeFd(stdinFd);
  if (stdinFd >= 0) ::fcntl(stdinFd, F_SETFL, O_NONBLOCK);
  std::string* sinks[] = {&outcome.stdoutText, &outcome.stderrText};
  int outputs[] = {stdoutFd, stderrFd};
  while (outputs[0] >= 0 || outputs[1] >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      closeFd(stdinFd);
      return false;
    }
    pollfd fds[3] = {{outputs[0], POLLIN, 0}, {outputs[1], POLLIN, 0}, {stdinFd, POLLOUT, 0}};
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (outputs[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      ssize_t got = ::read(outputs[i], buffer, sizeof buffer);
      if (got > 0) sinks[i]->append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) outputs[i] = -1;
    }
    if (stdinFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = ::write(stdinFd, stdinText.data() + written, stdinText.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == stdinText.size()) {
        closeFd(stdinFd);
      }
    }
  }
  closeFd(stdinFd);
  return true;
}

// Waits for the child until the deadline; false when it is still running.
bool reap(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ignoreBrokenPipes() {
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading stdin must not kill the tests
    return true;
  }();
  (void)done;
}

}  // namespace

CliRunner::CliRunner() : CliRunner(ORVANTA_BINARY) {}

CliRunner::CliRunner(std::string program)
    : program_(std::move(program)), home_(makeTemporaryHome()) {
  env_["PATH"] = "/usr/bin:/bin";
  env_["HOME"] = home_;
  env_["XDG_CONFIG_HOME"] = home_ + "/.config";
  env_["LANG"] = "C";
  env_["TZ"] = "UTC";
  env_["KELBRIN_DOCTOR_SKIP_NPM"] = "1";
}

CliRunner::~CliRunner() {
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void CliRunner::setEnv(const std::string& name, std::optional<std::string> value) {
  if (value) {
    env_[name] = std::move(*value);
  } else {
    env_.erase(name);
  }
}

std::string CliRunner::configDir() const {
  auto xdg = env_.find("XDG_CONFIG_HOME");
  if (xdg != env_.end() && !xdg->second.empty()) return xdg->second + "/tarvel";
  return home_ + "/.config/tarvel";
}

std::string CliRunner::configFile() const { return configDir() + "/config.json"; }

CliOutcome CliRunner::run(const std::vector<std::string>& words, const std::string& stdinText,
                          std::chrono::seconds timeout) const {
  ignoreBrokenPipes();
  std::vector<std::string> argvTexts{program_};
  argvTexts.insert(argvTexts.end(), words.begin(), words.end());
  std::vector<std::string> envTexts;
  for (const auto& [name, value] : env_) envTexts.push_back(name + "=" + value);
  std::vector<char*> argv = pointers(argvTexts);
  std::vector<char*> envp = pointers(envTexts);

  Pipe in, out, err;
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(in.readEnd, 0);
    ::dup2(out.writeEnd, 1);
    ::dup2(err.writeEnd, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // as the child does: no race with a kill of the group
  closeFd(in.readEnd);
  closeFd(out.writeEnd);
  closeFd(err.writeEnd);

  CliOutcome outcome;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool finished = pump(in.writeEnd, stdinText, out.readEnd, err.readEnd, outcome, deadline);
  closeFd(out.readEnd);
  closeFd(err.readEnd);
  int status = 0;
  if (!finished || !reap(pid, deadline, status)) {
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return outcome;
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  return outcome;
}

}  // namespace orvanta::testing
