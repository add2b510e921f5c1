/*
 * Runs a program as a child process for CLI tests, either to completion with run or in the
 * background with start, through the project's runProcess. CLIRunner holds the program, an
 * optional launcher script, a working directory and an environment map seeded with a fresh
 * temporary home, fixed PATH, locale and time zone; runSpec turns these into a ProcessSpec and
 * outcomeOf turns the result into an exit status and captured text. For background runs a thread
 * runs a packaged task while a promise hands the child's pid back to start.
 */
#include "internal/testsupport/cli_runner.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "internal/support/process.h"

namespace orvanta::testing {
namespace {

std::string makeTemporaryHome() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; mkdtemp replaces the trailing XXXXXX in place, so the
  // string's own buffer is passed.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-cli-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void ignoreBrokenPipes() {
  // The static local runs the lambda once per process, however many runs call this.
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading stdin must not kill the tests
    return true;
  }();
  (void)done;
}

ProcessSpec runSpec(const std::string& program, const std::string& launcher, const std::string& dir,
                    const std::map<std::string, std::string>& env,
                    const std::vector<std::string>& words, const std::string& stdinText,
                    std::chrono::seconds timeout) {
  ProcessSpec spec;
  spec.program = program;
  spec.args = words;
  if (!launcher.empty()) {
    // With a launcher the child is /bin/sh given the script, the program and then the words, so
    // the script sees the program as $1.
    spec.program = "/bin/sh";
    spec.args.insert(spec.args.begin(), {launcher, program});
  }
  spec.dir = dir;
  // The child's environment is built from the map alone, as NAME=value strings.
  for (const auto& [name, value] : env) spec.env.push_back(name + "=" + value);
  spec.input = stdinText;
  spec.timeout = timeout;
  return spec;
}

CLIOutcome outcomeOf(Result<ProcessResult> result) {
  CLIOutcome outcome;
  // A run that could not start keeps exitStatus -1 and carries the error message as stderrText.
  if (!result) {
    outcome.stderrText = result.error().message();
    return outcome;
  }
  outcome.stdoutText = std::move(result->stdoutText);
  outcome.stderrText = std::move(result->stderrText);
  // Exit status is recorded only for a normal exit; a signal or timeout leaves -1.
  if (result->exited && result->signal == 0 && !result->timedOut) {
    outcome.exitStatus = result->exitCode;
  }
  return outcome;
}

}  // namespace

CLIProcess::~CLIProcess() {
  if (!runner_.joinable()) return;
  // A child still running is killed first, so join does not wait out its timeout.
  if (!finished_ && outcome_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    signal(SIGKILL);
  }
  runner_.join();
}

bool CLIProcess::running() const {
  // pid 0 means the start failed, and a ready future means the run has ended, so no signal goes to
  // a finished child's pid.
  return pid_ > 0 && !finished_ &&
         outcome_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool CLIProcess::signal(int signalNumber) { return running() && ::kill(pid_, signalNumber) == 0; }

bool CLIProcess::signalGroup(int signalNumber) {
  // A negative pid addresses the process group whose id is the child's pid.
  return running() && ::kill(-pid_, signalNumber) == 0;
}

CLIOutcome CLIProcess::wait() {
  // The future can be read only once; later calls return the stored outcome.
  if (!finished_) finished_ = outcome_.get();
  return *finished_;
}

CLIRunner::CLIRunner() : CLIRunner(ORVANTA_BINARY) {}

CLIRunner::CLIRunner(std::string program)
    : program_(std::move(program)), home_(makeTemporaryHome()) {
  // Every run starts from this environment: a short PATH, the C locale, UTC and configuration
  // under the temporary home.
  env_["PATH"] = "/usr/bin:/bin";
  env_["HOME"] = home_;
  env_["XDG_CONFIG_HOME"] = home_ + "/.config";
  env_["LANG"] = "C";
  env_["TZ"] = "UTC";
  env_["KELBRIN_DOCTOR_SKIP_NPM"] = "1";
}

CLIRunner::~CLIRunner() {
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void CLIRunner::setEnv(const std::string& name, std::optional<std::string> value) {
  if (value) {
    env_[name] = std::move(*value);
  } else {
    env_.erase(name);
  }
}

std::string CLIRunner::configDir() const {
  auto xdg = env_.find("XDG_CONFIG_HOME");
  // Follows XDG_CONFIG_HOME as changed through setEnv, falling back under the home when it is
  // unset or empty.
  if (xdg != env_.end() && !xdg->second.empty()) return xdg->second + "/tarvel";
  return home_ + "/.config/tarvel";
}

std::string CLIRunner::configFile() const { return configDir() + "/config.json"; }

CLIOutcome CLIRunner::run(const std::vector<std::string>& words, const std::string& stdinText,
                          std::chrono::seconds timeout) const {
  ignoreBrokenPipes();
  return outcomeOf(runProcess(runSpec(program_, launcher_, dir_, env_, words, stdinText, timeout),
                              systemClock()));
}

std::unique_ptr<CLIProcess> CLIRunner::start(const std::vector<std::string>& words,
                                             std::chrono::seconds timeout) const {
  ignoreBrokenPipes();
  std::unique_ptr<CLIProcess> process(new CLIProcess);
  auto started = std::make_shared<std::promise<int>>();
  std::future<int> pid = started->get_future();
  std::packaged_task<CLIOutcome()> task(
      [spec = runSpec(program_, launcher_, dir_, env_, words, "", timeout), started]() mutable {
        spec.onStarted = [started](int childPid) { started->set_value(childPid); };
        CLIOutcome outcome = outcomeOf(runProcess(spec, systemClock()));
        try {
          // When onStarted already set the promise this throws future_error, which is ignored;
          // otherwise it releases start with pid 0.
          started->set_value(0);  // when the start failed, nobody told a pid
        } catch (const std::future_error&) {
        }
        return outcome;
      });
  process->outcome_ = task.get_future();
  process->runner_ = std::thread(std::move(task));
  // Blocks until the child has started or its start has failed.
  process->pid_ = pid.get();
  return process;
}

}  // namespace orvanta::testing
