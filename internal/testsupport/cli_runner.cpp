#include "internal/testsupport/cli_runner.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "internal/support/process.h"

namespace orvanta::testing {
namespace {

std::string makeTemporaryHome() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-cli-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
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
  ProcessSpec spec;
  spec.program = program_;
  spec.args = words;
  spec.dir = dir_;
  spec.env.emplace();
  for (const auto& [name, value] : env_) spec.env->push_back(name + "=" + value);
  spec.input = stdinText;
  spec.timeout = timeout;
  CliOutcome outcome;
  auto result = runProcess(spec);
  if (!result) {
    outcome.stderrText = result.error().message();
    return outcome;
  }
  outcome.stdoutText = std::move(result->stdoutText);
  outcome.stderrText = std::move(result->stderrText);
  if (result->exited && result->signal == 0 && !result->timedOut) {
    outcome.exitStatus = result->exitCode;
  }
  return outcome;
}

}  // namespace orvanta::testing
