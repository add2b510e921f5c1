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

struct CLIOutcome {
  int exitStatus = -1;  // -1: killed by a signal or not started
  std::string stdoutText;
  std::string stderrText;
};

// One run of the binary going on in the background, for tests that act on
// it while it runs (signals). Destroying it kills a child still running.
class CLIProcess {
 public:
  ~CLIProcess();
  CLIProcess(const CLIProcess&) = delete;
  CLIProcess& operator=(const CLIProcess&) = delete;

  int pid() const { return pid_; }  // 0 when the start failed
  // Sends the signal to the running child; false when it is gone already.
  bool signal(int signalNumber);
  // Sends it to the child's whole process group, as a terminal's Ctrl-C does.
  bool signalGroup(int signalNumber);
  // Waits for the end of the run (at most once).
  CLIOutcome wait();

 private:
  friend class CLIRunner;
  CLIProcess() = default;
  bool running() const;
  int pid_ = 0;
  std::future<CLIOutcome> outcome_;
  std::thread runner_;
  std::optional<CLIOutcome> finished_;
};

class CLIRunner {
 public:
  CLIRunner();  // creates the temporary home; removed on destruction
  // Runs another program in the same way (for testing the runner itself).
  explicit CLIRunner(std::string program);
  ~CLIRunner();
  CLIRunner(const CLIRunner&) = delete;
  CLIRunner& operator=(const CLIRunner&) = delete;

  // Environment of every run; set a value to nullopt to remove it.
  void setEnv(const std::string& name, std::optional<std::string> value);
  void useBaseURL(const std::string& baseURL) { setEnv("TARVEL_BASE_URL", baseURL); }
  void useAPIKey(const std::string& key) { setEnv("TARVEL_API_KEY", key); }

  // The working directory of every run; empty (the default): this process's.
  void setWorkingDirectory(std::string dir) { dir_ = std::move(dir); }

  // Runs the program through this shell script, given the program and its
  // words, as a package's launcher starts the binary.
  void useLauncher(std::string script) { launcher_ = std::move(script); }

  const std::string& home() const { return home_; }
  std::string configDir() const;   // $XDG_CONFIG_HOME/tarvel
  std::string configFile() const;  // $XDG_CONFIG_HOME/tarvel/config.json

  CLIOutcome run(const std::vector<std::string>& words, const std::string& stdinText = "",
                 std::chrono::seconds timeout = std::chrono::seconds(60)) const;
  // The same run started in the background; answers once the child runs.
  std::unique_ptr<CLIProcess> start(const std::vector<std::string>& words,
                                    std::chrono::seconds timeout = std::chrono::seconds(60)) const;

 private:
  std::string program_;
  std::string home_;
  std::map<std::string, std::string> env_;
  std::string dir_;
  std::string launcher_;
};

}  // namespace orvanta::testing
