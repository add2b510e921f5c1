#include "internal/support/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <thread>

#include "internal/support/spawn.h"

namespace orvanta {
namespace {

using namespace spawn_detail;

// Writes to a pipe whose reader may be gone without the process dying of
// SIGPIPE: the signal is blocked for this thread and a pending one consumed.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSet, previous, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  sigpending(&pending);
  bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = ::write(fd, data, size);
  int savedErrno = errno;
  if (n < 0 && savedErrno == EPIPE && !wasPending) {
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = savedErrno;
  return n;
}

struct StreamState {
  OutputStream which;
  UniqueFd fd;
  std::string pending;  // an unfinished line
  bool tooLong = false;
};

// The poll loop of one running child, its deadlines and waits on `clock`.
class ChildRun {
 public:
  ChildRun(const ProcessSpec& spec, Clock& clock, pid_t pid, SpawnPlan& plan)
      : spec_(spec), clock_(clock), pid_(pid) {
    if (spec.timeout.count() > 0) deadline_ = saturatingDeadline(clock.now(), spec.timeout);
    pidfd_ = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (plan.out) streams_.push_back(openStream(OutputStream::stdoutStream, plan.out->read));
    if (plan.err) streams_.push_back(openStream(OutputStream::stderrStream, plan.err->read));
    if (plan.in) {
      stdin_ = std::move(plan.in->write);
      setNonBlocking(stdin_.get());
      if (spec.input->empty()) stdin_.reset();
    }
  }

  ProcessResult run() {
    while (step()) {
    }
    return finish();
  }

 private:
  static StreamState openStream(OutputStream which, UniqueFd& fd) {
    setNonBlocking(fd.get());
    return StreamState{which, std::move(fd), {}, false};
  }

  bool anyStreamOpen() const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [](const StreamState& s) { return s.fd.valid(); });
  }

  // One pass; false when the run is over.
  bool step() {
    Clock::TimePoint now = clock_.now();
    if (!exited_ && childHasExited()) onExit(now);
    if (!killed_ && now >= deadline_ && (!exited_ || (spec_.waitForGroup && anyStreamOpen()))) {
      result_.timedOut = true;
      killGroup(now);
    }
    if (exited_) {
      if (!anyStreamOpen()) return false;
      if (now >= drainEnd_) return false;
    } else if (killed_ && now >= killWaitEnd_) {
      return false;
    }
    pollOnce(now);
    return true;
  }

  bool childHasExited() {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      return errno == ECHILD;  // reaped by someone else: nothing left to wait for
    }
    return info.si_pid == pid_;
  }

  void onExit(Clock::TimePoint now) {
    exited_ = true;
    // After a kill the reading is bounded even when the run waits for the group.
    if (!spec_.waitForGroup || killed_) drainEnd_ = saturatingDeadline(now, spec_.drainGrace);
    stdin_.reset();
    // The child is a zombie, so its pid (and group id) cannot have been reused.
    if (spec_.killGroupAfterExit) ::kill(-pid_, SIGKILL);
  }

  void killGroup(Clock::TimePoint now) {
    // Only called while the child is unreaped: the group id is still ours.
    ::kill(-pid_, SIGKILL);
    killed_ = true;
    killWaitEnd_ = saturatingDeadline(now, spec_.killWait);
    // A descendant that left the group may still hold a stream.
    if (exited_) drainEnd_ = saturatingDeadline(now, spec_.drainGrace);
    stdin_.reset();
  }

  Clock::TimePoint nextWake() const {
    if (exited_) return spec_.waitForGroup && !killed_ ? std::min(drainEnd_, deadline_) : drainEnd_;
    if (killed_) return killWaitEnd_;
    return deadline_;
  }

  // How long the next wait may last; nullopt: until an event.
  std::optional<Duration> waitLimit(Clock::TimePoint now) const {
    std::optional<Duration> limit = timeLeft(now, nextWake());
    // Without a pidfd the exit is noticed by looking now and then.
    constexpr Duration lookAgain = std::chrono::milliseconds(10);
    if (!exited_ && !pidfd_.valid() && (!limit || *limit > lookAgain)) limit = lookAgain;
    return limit;
  }

  void pollOnce(Clock::TimePoint now) {
    std::vector<pollfd> fds;
    for (auto& s : streams_) {
      if (s.fd.valid()) fds.push_back({s.fd.get(), POLLIN, 0});
    }
    if (stdin_.valid()) fds.push_back({stdin_.get(), POLLOUT, 0});
    if (!exited_ && pidfd_.valid()) fds.push_back({pidfd_.get(), POLLIN, 0});
    bool watchCancel = spec_.cancelFd >= 0 && !killed_ && (!exited_ || spec_.waitForGroup);
    if (watchCancel) fds.push_back({spec_.cancelFd, POLLIN, 0});

    int n = clock_.waitForEvents(fds, waitLimit(now));
    if (n <= 0) return;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (watchCancel && p.fd == spec_.cancelFd) {
        result_.cancelled = true;
        killGroup(clock_.now());
      } else if (stdin_.valid() && p.fd == stdin_.get()) {
        feedInput();
      } else {
        for (auto& s : streams_) {
          if (s.fd.valid() && s.fd.get() == p.fd) readStream(s);
        }
      }
    }
  }

  void feedInput() {
    const std::string& data = *spec_.input;
    while (inputOffset_ < data.size()) {
      ssize_t n =
          writeWithoutSigpipe(stdin_.get(), data.data() + inputOffset_, data.size() - inputOffset_);
      if (n > 0) {
        inputOffset_ += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      break;  // EPIPE and the like: the child does not want the rest
    }
    stdin_.reset();
  }

  void readStream(StreamState& s) {
    std::array<char, 65536> buffer;
    for (int round = 0; round < 16; ++round) {
      ssize_t n = ::read(s.fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        consume(s, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      endStream(s);  // end of stream or a read error
      return;
    }
  }

  void keep(OutputStream which, std::string_view chunk) {
    bool isStdout = which == OutputStream::stdoutStream;
    std::string& text = isStdout ? result_.stdoutText : result_.stderrText;
    std::size_t limit = isStdout ? spec_.maxStdoutBytes : spec_.maxStderrBytes;
    if (limit > 0 && chunk.size() > limit - text.size()) {
      text.append(chunk.substr(0, limit - text.size()));
      (isStdout ? result_.stdoutCut : result_.stderrCut) = true;
      return;
    }
    text += chunk;
  }

  void consume(StreamState& s, std::string_view chunk) {
    if (spec_.keepOutput) keep(s.which, chunk);
    if (!spec_.onLine || s.tooLong) return;
    std::size_t scanFrom = s.pending.size();
    s.pending += chunk;
    std::size_t lineStart = 0;
    for (std::size_t nl = s.pending.find('\n', scanFrom); nl != std::string::npos;
         nl = s.pending.find('\n', lineStart)) {
      if (!deliver(s, std::string_view(s.pending).substr(lineStart, nl - lineStart))) return;
      lineStart = nl + 1;
    }
    s.pending.erase(0, lineStart);
    if (spec_.maxLineBytes > 0 && s.pending.size() > spec_.maxLineBytes) overflow(s);
  }

  // False when the line was too long and delivery of this stream has stopped.
  bool deliver(StreamState& s, std::string_view line) {
    if (spec_.maxLineBytes > 0 && line.size() > spec_.maxLineBytes) {
      overflow(s);
      return false;
    }
    spec_.onLine(s.which, line);
    return true;
  }

  void overflow(StreamState& s) {
    s.tooLong = true;
    s.pending.clear();
    s.pending.shrink_to_fit();
    if (spec_.onLineTooLong) spec_.onLineTooLong(s.which);
  }

  void endStream(StreamState& s) {
    if (spec_.onLine && !s.tooLong && !s.pending.empty()) deliver(s, s.pending);
    s.pending.clear();
    s.fd.reset();
  }

  ProcessResult finish() {
    for (auto& s : streams_) {
      if (!s.fd.valid()) continue;
      // A descendant still holds the pipe: what it wrote so far still counts.
      (s.which == OutputStream::stdoutStream ? result_.stdoutLeftOpen : result_.stderrLeftOpen) =
          true;
      endStream(s);
    }
    stdin_.reset();
    if (exited_) {
      // The unreaped child still holds the group id, so this reaches only its group.
      if (spec_.waitForGroup) ::kill(-pid_, SIGKILL);
      reap();
    } else {
      // The child outlived the kill; reap it later so no zombie stays.
      pid_t pid = pid_;
      std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
    }
    return std::move(result_);
  }

  void reap() {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    result_.exited = true;
    if (got != pid_) return;
    if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  }

  const ProcessSpec& spec_;
  Clock& clock_;
  pid_t pid_;
  UniqueFd pidfd_;
  std::vector<StreamState> streams_;
  UniqueFd stdin_;
  std::size_t inputOffset_ = 0;
  static constexpr Clock::TimePoint never = Clock::TimePoint::max();
  Clock::TimePoint deadline_ = never, drainEnd_ = never, killWaitEnd_ = never;
  bool exited_ = false;
  bool killed_ = false;
  ProcessResult result_;
};

Result<SpawnPlan> makePlan(const ProcessSpec& spec) {
  SpawnPlan plan;
  if (spec.input) {
    auto p = makePipe();
    if (!p) return p.error();
    plan.in = std::move(*p);
  }
  if (spec.captureStdout) {
    auto p = makePipe();
    if (!p) return p.error();
    plan.out = std::move(*p);
  }
  if (spec.captureStderr) {
    auto p = makePipe();
    if (!p) return p.error();
    plan.err = std::move(*p);
  }
  return plan;
}

}  // namespace

const char* outputStreamName(OutputStream stream) {
  return stream == OutputStream::stdoutStream ? "stdout" : "stderr";
}

Result<ProcessResult> runProcess(const ProcessSpec& spec, Clock& clock) {
  auto plan = makePlan(spec);
  if (!plan) return plan.error();
  auto pid = spawnChild(SpawnRequest{spec.program, spec.args, spec.dir, spec.env}, *plan);
  if (!pid) return pid.error();
  if (spec.onStarted) spec.onStarted(static_cast<int>(*pid));
  // Our copies of the child's ends must go, or the output pipes never end.
  if (plan->in) plan->in->read.reset();
  if (plan->out) plan->out->write.reset();
  if (plan->err) plan->err->write.reset();
  ChildRun run(spec, clock, *pid, *plan);
  return run.run();
}

std::string describeExit(const ProcessResult& result) {
  if (!result.exited) return "signal: killed";
  if (result.signal != 0) {
    const char* name = ::strsignal(result.signal);
    std::string text = name ? name : ("signal " + std::to_string(result.signal));
    if (!text.empty()) {
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return "signal: " + text;
  }
  return "exit status " + std::to_string(result.exitCode);
}

Status startDetached(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
  const std::string ourDirectory;
  SpawnPlan noPipes;
  auto pid = spawnChild(SpawnRequest{program, args, ourDirectory, env}, noPipes);
  if (!pid) return pid.error();
  pid_t child = *pid;
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return okStatus();
}

}  // namespace orvanta
