/*
 * Tests for CLIRunner, which runs a program as a child process with a fixed environment and a
 * temporary home, feeds it stdin, and gathers its stdout, stderr and exit status. run() waits for
 * the child to end, while start() returns a handle that can be signalled and then waited on. The
 * cases check the child's environment, large traffic on all three streams at once, killing on
 * timeout, removal of the home directory, and a start that fails.
 */
#include "internal/testsupport/cli_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace orvanta::testing {
namespace {

using ::testing::UnorderedElementsAre;

// Splits text at each '\n' and drops any piece after the last one, so "A=1\nB=2\n" gives {"A=1",
// "B=2"} and "A=1\nB" gives only {"A=1"}.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

TEST(CLIRunner, ChildSeesOnlyTheCleanEnvironment) {
  CLIRunner runner("/usr/bin/env");
  runner.setEnv("EXTRA", "1");
  // The expected set has no LANG, so a nullopt value leaves the variable out of the child's
  // environment.
  runner.setEnv("LANG", std::nullopt);
  CLIOutcome outcome = runner.run({});
  EXPECT_EQ(outcome.exitStatus, 0);
  // The order of env's output is not fixed, but the set must match exactly, so any variable
  // leaking in from the test process fails this check.
  EXPECT_THAT(lines(outcome.stdoutText),
              UnorderedElementsAre("PATH=/usr/bin:/bin", "HOME=" + runner.home(),
                                   "XDG_CONFIG_HOME=" + runner.home() + "/.config", "TZ=UTC",
                                   "KELBRIN_DOCTOR_SKIP_NPM=1", "EXTRA=1"));
  EXPECT_EQ(runner.configFile(), runner.home() + "/.config/tarvel/config.json");
}

TEST(CLIRunner, LargeInputAndOutputOnBothStreamsDoNotDeadlock) {
  CLIRunner runner("/bin/sh");
  // 3 << 20 is 3145728 bytes, the same count head writes to stderr. If the runner wrote all of
  // stdin before reading, it would stall once cat's stdout pipe filled, so it has to drain both
  // output pipes while it writes.
  std::string input(3 << 20, 'i');
  // Echoes stdin to stdout while writing 3 MiB to stderr, then exits 3.
  CLIOutcome outcome =
      runner.run({"-c", "head -c 3145728 /dev/zero >&2 & cat; wait; exit 3"}, input);
  EXPECT_EQ(outcome.exitStatus, 3);
  EXPECT_EQ(outcome.stdoutText, input);
  EXPECT_EQ(outcome.stderrText.size(), 3u << 20);
}

TEST(CLIRunner, KillsAChildThatOutlivesTheTimeout) {
  auto started = std::chrono::steady_clock::now();
  CLIRunner runner("/bin/sh");
  // Long enough for a busy machine to start the shell and echo.
  CLIOutcome outcome = runner.run({"-c", "echo begun; sleep 60"}, "", std::chrono::seconds(3));
  // -1 is the status reported for a child killed at the time-out.
  EXPECT_EQ(outcome.exitStatus, -1);
  // Output written before the kill is still returned.
  EXPECT_EQ(outcome.stdoutText, "begun\n");
  // Well below the 60-second sleep, so passing shows the child was killed and did not end on its
  // own.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
}

TEST(CLIRunner, RemovesItsHomeOnDestruction) {
  std::string home;
  {
    CLIRunner runner("/bin/sh");
    home = runner.home();
    EXPECT_EQ(runner.run({"-c", "mkdir -p \"$XDG_CONFIG_HOME/tarvel\" && echo x >\"$HOME/f\""})
                  .exitStatus,
              0);
    // The directory exists while the runner lives, so the check after the block shows that
    // destruction removed a home that was not empty.
    EXPECT_TRUE(std::filesystem::exists(runner.configDir()));
  }
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST(CLIRunner, StartedRunTakesASignalAndReportsItsEnd) {
  CLIRunner runner("/bin/sh");
  auto process = runner.start({"-c",
                               "trap 'echo got-term; exit 7' TERM; echo ready; "
                               "touch \"$HOME/ready\"; while :; do sleep 0.05; done"});
  ASSERT_GT(process->pid(), 0);
  // The trap is set before the file appears; the shell runs until the signal.
  for (int i = 0; i < 2000 && !std::filesystem::exists(runner.home() + "/ready"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(process->signal(SIGTERM));
  CLIOutcome outcome = process->wait();
  EXPECT_EQ(outcome.exitStatus, 7);
  EXPECT_EQ(outcome.stdoutText, "ready\ngot-term\n");
  // Once wait() has reaped the child, signal() reports false.
  EXPECT_FALSE(process->signal(SIGTERM));  // gone
}

TEST(CLIRunner, AFailedStartReportsNoProcess) {
  CLIRunner runner("/nonexistent/orvanta");
  auto process = runner.start({});
  // A program that cannot be started gives pid 0, and waiting on it reports -1.
  EXPECT_EQ(process->pid(), 0);
  EXPECT_EQ(process->wait().exitStatus, -1);
}

}  // namespace
}  // namespace orvanta::testing
