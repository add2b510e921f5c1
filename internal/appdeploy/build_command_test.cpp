/*
 * Runs real child processes, mostly sh -c scripts, through runBuildCommand with the system process
 * runner and a RecordingLog. The tests check the logged lines, the returned errors and the
 * environment the child sees. The deadline and cancellation tests start descendants that write
 * their pids to files, so a test can check that the group kill ended them, or kill them itself
 * afterwards. Others push both output streams hard to check the line length limit, draining with
 * no log, the byte budget and redaction while two readers write at once.
 */
#include "internal/appdeploy/build_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "internal/testsupport/process_probe.h"
#include "internal/testsupport/recording_log.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

using orvanta::testing::processEnded;

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogLine;
using ::testing::Not;
using testing::RecordingLog;

// Just a PATH, so the shell finds the standard tools; buildChildEnvironment adds CI,
// NEXT_TELEMETRY_DISABLED and NO_COLOR.
std::vector<std::string> baseEnv() { return {"PATH=/usr/bin:/bin"}; }

// The default Cancellation never ends, so only the script's own exit stops the run.
Status runShell(const std::string& script, const BuildLog& log,
                const Cancellation& ctx = Cancellation::never(systemClock()),
                const CommandWaits& waits = {}, const std::string& dir = "") {
  return runBuildCommand(ctx, systemProcessRunner(), dir, "sh", {"-c", script}, log,
                         buildChildEnvironment(baseEnv()), waits);
}

// Returns the first line only, or an empty string when the file cannot be read, which killPid then
// ignores.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

void killPid(const std::string& pid) {
  if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
}

TEST(BuildCommand, LogsTheCommandAndNonBlankLines) {
  RecordingLog record;
  // The output holds an empty line, a spaces-only line, a CR before an LF and a last line with no
  // LF. The blank lines are dropped, "two" arrives without its CR, and "last" still arrives. The
  // command line joins the name and arguments with single spaces and does no quoting.
  Status status = runShell("printf 'one\\n\\n  \\ntwo\\r\\nlast'", record.log());
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_THAT(
      record.lines(),
      ElementsAre(LogLine{"command", "sh -c printf 'one\\n\\n  \\ntwo\\r\\nlast'"},
                  LogLine{"stdout", "one"}, LogLine{"stdout", "two"}, LogLine{"stdout", "last"}));
}

TEST(BuildCommand, StderrLinesAndExitStatus) {
  RecordingLog record;
  Status status = runShell("echo oops >&2; exit 2", record.log());
  ASSERT_FALSE(status.ok());
  // Exit code 2 is described as "exit status 2" and wrapped as "sh failed: ...".
  EXPECT_EQ(status.error().message(), "sh failed: exit status 2");
  EXPECT_THAT(record.lines(), Contains(LogLine{"stderr", "oops"}));
}

TEST(BuildCommand, StartFailureIsReturnedUnchanged) {
  RecordingLog record;
  Status status = runBuildCommand(Cancellation::never(systemClock()), systemProcessRunner(), "",
                                  "orvanta-no-such-tool", {"x"}, record.log(), baseEnv());
  ASSERT_FALSE(status.ok());
  // The start error is not wrapped, but the command line was already logged before the start.
  EXPECT_EQ(status.error().message(),
            "exec: \"orvanta-no-such-tool\": executable file not found in $PATH");
  EXPECT_THAT(record.lines(), ElementsAre(LogLine{"command", "orvanta-no-such-tool x"}));
}

TEST(BuildCommand, ProgramIsFoundOnTheChildsPathAndRunsInDir) {
  orvanta::testing::TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  // The script prints its working directory, its first argument and the CI and NO_COLOR values.
  // One line therefore checks the lookup on the child's PATH, the dir argument and the replaced
  // "CI=true".
  std::ofstream(dir / "bin/tool") << "#!/bin/sh\necho \"$(pwd) $1 [$CI][$NO_COLOR]\"\n";
  std::filesystem::permissions(dir / "bin/tool", std::filesystem::perms::owner_all);
  RecordingLog record;
  std::vector<std::string> env = {"PATH=" + (dir / "bin") + ":/usr/bin:/bin", "CI=true"};
  Status status =
      runBuildCommand(Cancellation::never(systemClock()), systemProcessRunner(), dir.path(), "tool",
                      {"arg"}, record.log(), buildChildEnvironment(env));
  ASSERT_TRUE(status.ok()) << status.error().message();
  std::string cwd = std::filesystem::canonical(dir.path()).string();
  EXPECT_THAT(record.messages("stdout"), ElementsAre(cwd + " arg [1][1]"));
}

TEST(BuildCommand, ChildEnvironmentReplacesAndDropsNames) {
  std::vector<std::string> base = {"PATH=/bin",
                                   "CI=true",
                                   "TARVEL_API_KEY=k1",
                                   "NO_COLOR=",
                                   "API_KEY=k2",
                                   "SUPABASE_ACCESS_TOKEN=k3",
                                   "NEXT_TELEMETRY_DISABLED=0",
                                   "CI_SERVER=x",
                                   "TARVEL_BASE_URL=https://x.test"};
  // CI, NO_COLOR (even when empty) and NEXT_TELEMETRY_DISABLED are dropped from their places and
  // appended with the value 1. The two API key names and the access token are withheld. CI_SERVER
  // stays because names are compared whole, not as prefixes.
  EXPECT_THAT(buildChildEnvironment(base),
              ElementsAre("PATH=/bin", "CI_SERVER=x", "TARVEL_BASE_URL=https://x.test", "CI=1",
                          "NEXT_TELEMETRY_DISABLED=1", "NO_COLOR=1"));
}

TEST(BuildCommand, DeadlineKillsTheGroupWithItsGrandchildren) {
  orvanta::testing::TempDir dir;
  std::string pidFile = dir / "grandchild";
  RecordingLog record;
  // Long enough for a busy machine to start the shell and write the file.
  Cancellation ctx = Cancellation::never(systemClock()).withTimeout(3s);
  // The backgrounded sleep is a grandchild in the shell's process group, and its pid goes to the
  // file before "started" is echoed.
  Status status =
      runShell("sleep 30 & echo $! > " + pidFile + "; echo started; sleep 30", record.log(), ctx);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "sh timed out: context deadline exceeded");
  EXPECT_TRUE(status.error().timedOut());
  auto lines = record.lines();
  EXPECT_THAT(lines, Contains(LogLine{"error", "sh timed out; killing process group"}));
  EXPECT_THAT(record.messages("warning"), IsEmpty());  // the kill closed both pipes
  std::string grandchild = readFile(pidFile);
  ASSERT_FALSE(grandchild.empty());
  bool ended = false;
  // Polls up to 1500 times, 20 ms apart (about 30 s), for the grandchild to disappear after the
  // group kill.
  for (int i = 0; i < 1500 && !ended; ++i) {
    ended = processEnded(grandchild);
    if (!ended) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(ended) << "grandchild " << grandchild << " survived the kill";
  killPid(grandchild);
}

TEST(BuildCommand, AThrownSwitchIsAnInterruptionNotATimeOut) {
  Cancellation ctx = Cancellation::create(systemClock()).value();
  RecordingLog record;
  // The lambda captures ctx by value, and cancel on that copy still ends the run below.
  std::thread canceller([ctx] {
    std::this_thread::sleep_for(200ms);
    ctx.cancel();
  });
  // Whether the switch is thrown before the start or while the shell runs,
  // nothing says that it timed out.
  Status status = runShell("sleep 30", record.log(), ctx);
  canceller.join();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "sh interrupted: context canceled");
  EXPECT_FALSE(status.error().timedOut());
  for (const auto& line : record.lines()) EXPECT_THAT(line.message, Not(HasSubstr("timed out")));
  EXPECT_THAT(record.messages("warning"), IsEmpty());

  Status before = runShell("true", record.log(), ctx);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error().message(), "sh interrupted: context canceled");
}

TEST(BuildCommand, ChildOutlivingTheKillIsLeftBehind) {
  orvanta::testing::TempDir dir;
  std::string pidFile = dir / "child";
  RecordingLog record;
  CommandWaits waits;
  waits.killOnTimeout = false;  // as if SIGKILL did not end it
  waits.killWait = 200ms;
  Cancellation ctx = Cancellation::never(systemClock()).withTimeout(200ms);
  // exec makes sleep take over the shell's pid, so the pid written from $$ is the process left
  // running.
  Status status = runShell("echo $$ > " + pidFile + "; exec sleep 30", record.log(), ctx, waits);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "sh timed out: context deadline exceeded");
  // After the 200 ms killWait with the child still there, the run gives up with these two lines
  // and returns the timeout error.
  EXPECT_THAT(record.messages("error"),
              ElementsAre("sh timed out; killing process group",
                          "sh did not exit after SIGKILL; returning timeout"));
  EXPECT_THAT(record.messages("warning"), IsEmpty());  // the readers were not awaited
  killPid(readFile(pidFile));
}

TEST(BuildCommand, DescendantHoldingThePipesGivesWarningsAndLateLinesAreDropped) {
  orvanta::testing::TempDir dir;
  std::string pidFile = dir / "descendant";
  auto record = std::make_unique<RecordingLog>();
  CommandWaits waits;
  waits.readerWait = 200ms;
  // The subshell keeps both pipes open after sh exits, so each 200 ms reader wait runs out and
  // warns once. Its late lines come after the run has returned and must be dropped.
  Status status = runShell(
      "(sleep 1; echo late; echo late >&2; sleep 30) & echo $! > " + pidFile + "; echo early",
      record->log(), Cancellation::never(systemClock()), waits);
  ASSERT_TRUE(status.ok()) << status.error().message();
  EXPECT_THAT(record->messages("stdout"), ElementsAre("early"));
  EXPECT_THAT(record->messages("warning"),
              ElementsAre("sh output stream did not close after command exit",
                          "sh output stream did not close after command exit"));
  // The log is gone before the descendant writes again; under the address
  // sanitizer a late call into it would be caught.
  record.reset();
  // Long enough for the descendant's 1 s sleep to end and its late writes to happen with the log
  // already destroyed.
  std::this_thread::sleep_for(1500ms);
  killPid(readFile(pidFile));
}

TEST(BuildCommand, LongestLinePassesAndOneByteMoreStopsTheStream) {
  // Trace: 1048575 x's plus the LF make 1048576 bytes, which fit; 1048576 x's do not.
  constexpr std::size_t longest = maxBuildLineBytes;
  struct Case {
    std::size_t length;
    bool delivered;
  } cases[] = {{longest, true}, {longest + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    RecordingLog record;
    // After the long line the child writes 2 MB more (blank lines): it must not block.
    std::string script = "head -c " + std::to_string(c.length) +
                         " /dev/zero | tr '\\0' x >&2; echo >&2; echo after >&2; "
                         "head -c 2000000 /dev/zero | tr '\\0' '\\n' >&2; echo done";
    Status status = runShell(script, record.log());
    ASSERT_TRUE(status.ok()) << status.error().message();
    auto stderrLines = record.messages("stderr");
    EXPECT_THAT(record.messages("stdout"), ElementsAre("done"));
    if (c.delivered) {
      ASSERT_GE(stderrLines.size(), 2u);
      EXPECT_EQ(stderrLines[0].size(), longest);
      EXPECT_EQ(stderrLines[1], "after");
      EXPECT_THAT(record.messages("error"), IsEmpty());
    } else {
      // After the failure nothing more of stderr is logged, not even "after"; only one error line
      // appears.
      EXPECT_THAT(stderrLines, IsEmpty());
      EXPECT_THAT(record.messages("error"), ElementsAre("reading stderr failed: line too long"));
    }
  }
}

TEST(BuildCommand, AbsentLogDrainsTheOutput) {
  // With an empty BuildLog nothing is logged, but both 3 MB outputs must still be read, or the
  // child would block on a full pipe.
  Status status = runShell("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2", BuildLog());
  EXPECT_TRUE(status.ok()) << status.error().message();
}

TEST(BuildCommand, BudgetIsExactUnderTwoWriterThreads) {
  RecordingLog record;
  constexpr std::int64_t budget = 200000;
  // The budget covers the message bytes of every line outside the "system" stream, the command
  // line included, and the loop below sums exactly those.
  BuildLog log = limitedRedactedBuildLog(record.log(), budget, {});
  Status status = runShell(
      "yes stdout-line-of-text | head -n 40000 & yes stderr-line | head -n 40000 >&2; wait", log);
  ASSERT_TRUE(status.ok()) << status.error().message();
  auto lines = record.lines();
  // Both readers write at the same time here, yet calls into the log must not overlap.
  EXPECT_FALSE(record.overlapped());
  std::int64_t bytes = 0;
  int notices = 0;
  bool sawStdout = false, sawStderr = false;
  for (const auto& l : lines) {
    if (l.stream == "system") {
      ++notices;
      continue;
    }
    if (l.stream == "stdout") sawStdout = true;
    if (l.stream == "stderr") sawStderr = true;
    bytes += static_cast<std::int64_t>(l.message.size());
  }
  EXPECT_EQ(bytes, budget);
  // Exactly one truncation notice, and it is the last line: nothing is logged once the budget is
  // spent.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(lines.back(), (LogLine{"system", std::string(buildLogTruncatedNotice)}));
  EXPECT_TRUE(sawStdout && sawStderr);
}

TEST(BuildCommand, RawLogIsStillEnteredOneCallAtATime) {
  RecordingLog record;
  // Expects 40001 lines: 20000 from each stream plus the command line, with the raw log still
  // entered one call at a time.
  Status status = runShell("yes a | head -n 20000 & yes b | head -n 20000 >&2; wait", record.log());
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(record.overlapped());
  EXPECT_EQ(record.lines().size(), 40001u);
}

TEST(BuildCommand, SecretsAreRedactedInEveryLine) {
  RecordingLog record;
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "NPM_TOKEN=npm_abcdefgh1234"};
  // Redaction takes the secret value from the env given here. The same env goes through
  // buildChildEnvironment, which keeps NPM_TOKEN, so the child can print it.
  BuildLog log = limitedRedactedBuildLog(record.log(), 0, env);
  Status status = runBuildCommand(Cancellation::never(systemClock()), systemProcessRunner(), "",
                                  "sh", {"-c", "echo npm_abcdefgh1234; echo \"$NPM_TOKEN\" >&2"},
                                  log, buildChildEnvironment(env));
  ASSERT_TRUE(status.ok());
  for (const auto& l : record.lines()) {
    EXPECT_THAT(l.message, Not(::testing::HasSubstr("npm_abcdefgh1234"))) << l.stream;
  }
  // The literal echo and the expanded variable each come through as the whole line "[redacted]".
  EXPECT_THAT(record.lines(), Contains(LogLine{"stdout", "[redacted]"}));
  EXPECT_THAT(record.lines(), Contains(LogLine{"stderr", "[redacted]"}));
}

}  // namespace
}  // namespace orvanta::appdeploy
