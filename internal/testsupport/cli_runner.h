// Runs the built orvanta binary as a child process with a clean environment:
// a fresh temporary HOME and XDG_CONFIG_HOME, TARVEL_BASE_URL pointing at a
// fake platform when one is given, no API key, KELBRIN_DOCTOR_SKIP_NPM=1.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvanta::testing {

struct CliOutcome {
  int exitStatus = -1;  // -1: killed by a signal or not started
  std::string stdoutText;
  std::string stderrText;
};

// One run of the binary going on in the background, for tests that act on
// it while it runs (signals). Destroying it kills a child still running.
class CliProcess {
 public:
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  int pid() const { return pid_; }  // 0 when the start failed
  // Sends the signal to the running child; false when it is gone already.
  bool signal(int signalNumber);
  // Waits for the end of the run (at most once).
  CliOutcome wait();

 private:
  friend class CliRunner;
  CliProcess() = default;
  int pid_ = 0;
  std::future<CliOutcome> outcome_;
  std::thread runner_;
  std::optional<CliOutcome> finished_;
};

class CliRunner {
 public:
  CliRunner();  // creates the temporary home; removed on destruction
  // Runs another program in the same way (for testing the runner itself).
  explicit CliRunner(std::string program);
  ~CliRunner();
  CliRunner(const CliRunner&) = delete;
  CliRunner& operator=(const CliRunner&) = delete;

  // Environment of every run; set a value to nullopt to remove it.
  void setEnv(const std::string& name, std::optional<std::string> value);
  void useBaseURL(const std::string& baseURL) { setEnv("TARVEL_BASE_URL", baseURL); }
  void useAPIKey(const std::string& key) { setEnv("TARVEL_API_KEY", key); }

  // The working directory of every run; empty (the default): this process's.
  void setWorkingDirectory(std::string dir) { dir_ = std::move(dir); }

  const std::string& home() const { return home_; }
  std::string configDir() const;   // $XDG_CONFIG_HOME/tarvel
  std::string configFile() const;  // $XDG_CONFIG_HOME/tarvel/config.json

  CliOutcome run(const std::vector<std::string>& words, const std::string& stdinText = "",
                 std::chrono::seconds timeout = std::chrono::seconds(60)) const;
  // The same run started in the background; answers once the child runs.
  std::unique_ptr<CliProcess> start(const std::vector<std::string>& words,
                                    std::chrono::seconds timeout = std::chrono::seconds(60)) const;

 private:
  std::string program_;
  std::string home_;
  std::map<std::string, std::string> env_;
  std::string dir_;
};

}  // namespace orvanta::testing
