#include "internal/support/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/testsupport/fake_clock.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

using testing::FakeClock;

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::vector<std::string> systemPath = {"PATH=/usr/bin:/bin"};

ProcessSpec shell(const std::string& script) {
  ProcessSpec spec;
  spec.program = "sh";
  spec.args = {"-c", script};
  spec.env = systemPath;
  return spec;
}

ProcessResult mustRunOn(const ProcessSpec& spec, Clock& clock) {
  auto result = runProcess(spec, clock);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
  return result.ok() ? *result : ProcessResult{};
}

ProcessResult mustRun(const ProcessSpec& spec) { return mustRunOn(spec, systemClock()); }

// Blocks until the child has exited, without reaping it: the run then
// finds it ended before it first looks at the clock.
void awaitExit(int pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A temporary directory holding executable scripts.
class ScriptDir : public orvanta::testing::TempDir {
 public:
  std::string writeScript(const std::string& name, const std::string& body) const {
    std::string file = path() + "/" + name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
    return file;
  }
};

TEST(ProcessRun, ReportsHowTheChildEnded) {
  struct Case {
    const char* script;
    int exitCode;
    int signal;
    const char* described;
  } cases[] = {
      {"exit 0", 0, 0, "exit status 0"},
      {"exit 3", 3, 0, "exit status 3"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
      {"kill -KILL $$", -1, SIGKILL, "signal: killed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessResult r = mustRun(shell(c.script));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(describeExit(r), c.described);
    EXPECT_EQ(r.success(), c.exitCode == 0);
    EXPECT_FALSE(r.timedOut);
  }
}

TEST(ProcessRun, FeedsStandardInputAndCollectsBothStreams) {
  ProcessSpec spec = shell("cat; echo done >&2");
  spec.input = "line one\nline two";
  ProcessResult r = mustRun(spec);
  EXPECT_EQ(r.stdoutText, "line one\nline two");
  EXPECT_EQ(r.stderrText, "done\n");

  ProcessSpec noInput = shell("cat");  // standard input is /dev/null
  EXPECT_EQ(mustRun(noInput).stdoutText, "");
}

TEST(ProcessRun, LargeInputAndOutputOnBothStreamsDoNotDeadlock) {
  // cat echoes 4 MiB back while the script also fills standard error.
  ProcessSpec spec = shell("head -c 3000000 /dev/zero >&2 & cat; wait");
  spec.input = std::string(4 << 20, 'x');
  spec.timeout = 30s;
  ProcessResult r = mustRun(spec);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.stdoutText.size(), spec.input->size());
  EXPECT_EQ(r.stderrText.size(), 3000000u);
}

TEST(ProcessRun, StdoutBoundKeepsTheFirstBytesAndDrainsTheRest) {
  // 8 MB on stdout, then a last word: the child is read to its end.
  ProcessSpec spec = shell("yes 9.9.9 | head -c 8000000; echo finished >&2");
  spec.maxStdoutBytes = 64 * 1024;
  spec.timeout = 30s;
  ProcessResult r = mustRun(spec);
  EXPECT_TRUE(r.success()) << describeExit(r);
  ASSERT_EQ(r.stdoutText.size(), 64u * 1024);
  EXPECT_EQ(r.stdoutText.substr(0, 12), "9.9.9\n9.9.9\n");
  EXPECT_EQ(r.stderrText, "finished\n");  // standard error is not bounded by it

  spec.maxStdoutBytes = 0;
  EXPECT_EQ(mustRun(spec).stdoutText.size(), 8000000u);
}

TEST(ProcessRun, ChildThatStopsReadingDoesNotKillUsWithSigpipe) {
  struct sigaction previous;
  struct sigaction defaults = {};
  defaults.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaults, &previous);
  ProcessSpec spec = shell("exit 0");
  spec.input = std::string(8 << 20, 'y');
  ProcessResult r = mustRun(spec);
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_TRUE(r.success());
}

// On a fake clock a bounded wait that finds nothing to read lets its time
// pass at once, and one without a limit lasts until something happens: the
// waits after a kill are given no limit, as the group's end is certain.
TEST(ProcessRun, DeadlineKillsTheWholeGroup) {
  ProcessSpec plainSleep;
  plainSleep.program = "sleep";
  plainSleep.args = {"60"};
  plainSleep.env = systemPath;
  for (ProcessSpec spec : {shell("sleep 60 & sleep 60"), plainSleep}) {
    SCOPED_TRACE(spec.program);
    FakeClock clock;
    spec.timeout = 5min;
    spec.killWait = Duration::max();
    spec.drainGrace = Duration::max();
    ProcessResult r = mustRunOn(spec, clock);
    EXPECT_EQ(clock.now() - Clock::TimePoint{}, 5min);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.signal, SIGKILL);  // not the sleeps' own end
    EXPECT_FALSE(r.success());
    // A background sleep died with the group, so stdout closed.
    EXPECT_FALSE(r.stdoutLeftOpen);
  }
}

TEST(ProcessRun, HugeDurationsMeanNoDeadline) {
  ProcessSpec spec = shell("echo fine");
  spec.timeout = Duration::max();
  spec.drainGrace = Duration::max();
  spec.killWait = Duration::max();
  ProcessResult r = mustRun(spec);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.stdoutText, "fine\n");
}

TEST(ProcessRun, GrandchildHoldingStdoutDoesNotKeepTheWaitAlive) {
  FakeClock clock;
  ProcessSpec spec = shell("sleep 60 & echo hi");
  spec.drainGrace = 300ms;
  ProcessResult r = mustRunOn(spec, clock);
  // The wait for the exit had no limit; the reading after it lasted the grace.
  EXPECT_EQ(clock.now() - Clock::TimePoint{}, 300ms);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.stdoutText, "hi\n");
  EXPECT_TRUE(r.stdoutLeftOpen);

  // Killing the rest of the group at exit ends the stream at once.
  spec.killGroupAfterExit = true;
  spec.drainGrace = 5s;
  auto start = std::chrono::steady_clock::now();
  r = mustRun(spec);
  EXPECT_LT(secondsSince(start), 30.0);
  EXPECT_EQ(r.stdoutText, "hi\n");
  EXPECT_FALSE(r.stdoutLeftOpen);
}

TEST(ProcessRun, CancelDescriptorKillsTheChild) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread signaller([&] {
    std::this_thread::sleep_for(200ms);
    (void)!::write(fds[1], "x", 1);
  });
  ProcessSpec spec = shell("sleep 60");
  spec.cancelFd = fds[0];
  auto start = std::chrono::steady_clock::now();
  ProcessResult r = mustRun(spec);
  signaller.join();
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_LT(secondsSince(start), 30.0);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(r.success());
}

// True while the process runs (a zombie no longer counts).
bool processRuns(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Gives a killed process up to 30 s to go, so a busy machine is not a failure.
bool endsSoon(const std::string& pid) {
  for (int i = 0; i < 3000; ++i) {
    if (!processRuns(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ProcessRun, KeptOutputIsBoundedAndACutIsReported) {
  struct Case {
    const char* script;
    std::size_t maxStdout, maxStderr;
    std::size_t keptStdout, keptStderr;
    bool stdoutCut, stderrCut;
  } cases[] = {
      {"head -c 300000 /dev/zero; head -c 70000 /dev/zero >&2", 100000, 65536, 100000, 65536, true,
       true},
      {"head -c 10 /dev/zero; head -c 5 /dev/zero >&2", 10, 5, 10, 5, false, false},
      {"head -c 10 /dev/zero", 0, 0, 10, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessSpec spec = shell(c.script);
    spec.maxStdoutBytes = c.maxStdout;
    spec.maxStderrBytes = c.maxStderr;
    ProcessResult r = mustRun(spec);
    EXPECT_TRUE(r.success());  // the rest was read and dropped: the child did not block
    EXPECT_EQ(r.stdoutText.size(), c.keptStdout);
    EXPECT_EQ(r.stderrText.size(), c.keptStderr);
    EXPECT_EQ(r.stdoutCut, c.stdoutCut);
    EXPECT_EQ(r.stderrCut, c.stderrCut);
  }
}

TEST(ProcessRun, WaitForGroupReadsWhatDescendantsWriteLater) {
  ProcessSpec spec = shell("(sleep 0.3; echo late) & echo early");
  spec.waitForGroup = true;
  spec.drainGrace = 10ms;  // not what bounds the run here
  spec.timeout = 20s;
  ProcessResult r = mustRun(spec);
  EXPECT_TRUE(r.success());
  EXPECT_EQ(r.stdoutText, "early\nlate\n");
  EXPECT_FALSE(r.stdoutLeftOpen);
}

TEST(ProcessRun, WaitForGroupKillsADescendantHoldingOutputAtTheDeadline) {
  orvanta::testing::TempDir dir;
  std::string pidFile = dir.path() + "/pid";
  FakeClock clock;
  ProcessSpec spec = shell("sleep 30 & echo $! > " + pidFile + "; echo started");
  spec.waitForGroup = true;
  spec.timeout = 5min;
  spec.drainGrace = Duration::max();
  spec.onStarted = awaitExit;
  ProcessResult r = mustRunOn(spec, clock);
  EXPECT_EQ(clock.now() - Clock::TimePoint{}, 5min);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.success());
  EXPECT_EQ(r.exitCode, 0);  // the shell itself had ended well
  EXPECT_EQ(r.stdoutText, "started\n");
  std::string pid;
  std::ifstream(pidFile) >> pid;
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(endsSoon(pid)) << "background sleep " << pid << " survived";
}

// A descendant in a session of its own outlives the group's kill and holds
// the output: after a kill the reading lasts the grace, even when the run
// waits for the group.
TEST(ProcessRun, WaitForGroupBoundsTheReadingAfterAKill) {
  orvanta::testing::TempDir dir;
  const std::string fifo = dir.path() + "/pid";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string pid;
  FakeClock clock;
  // The descendant tells its pid once it has left the group.
  ProcessSpec spec = shell("setsid sh -c 'echo $$ > " + fifo + "; exec sleep 30' & exec sleep 30");
  spec.waitForGroup = true;
  spec.timeout = 5min;
  spec.drainGrace = 1s;
  spec.killWait = Duration::max();
  // The run starts its clock once the descendant is there.
  spec.onStarted = [&](int) { std::ifstream(fifo) >> pid; };
  ProcessResult r = mustRunOn(spec, clock);
  EXPECT_EQ(clock.now() - Clock::TimePoint{}, 5min + 1s);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_TRUE(r.stdoutLeftOpen);
  ASSERT_FALSE(pid.empty());
  ::kill(std::stoi(pid), SIGKILL);
}

TEST(ProcessRun, WaitForGroupKillsWhatIsLeftOfTheGroupAtTheEnd) {
  orvanta::testing::TempDir dir;
  std::string pidFile = dir.path() + "/pid";
  ProcessSpec spec = shell("sleep 30 >/dev/null 2>&1 & echo $! > " + pidFile);
  spec.waitForGroup = true;
  spec.timeout = 20s;
  ProcessResult r = mustRun(spec);
  EXPECT_TRUE(r.success());
  std::string pid;
  std::ifstream(pidFile) >> pid;
  ASSERT_FALSE(pid.empty());
  EXPECT_TRUE(endsSoon(pid)) << "background sleep " << pid << " survived";
}

TEST(ProcessRun, WaitForGroupHonoursCancellationAfterTheChildExited) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread signaller([&] {
    std::this_thread::sleep_for(300ms);
    (void)!::write(fds[1], "x", 1);
  });
  ProcessSpec spec = shell("sleep 30 & exit 0");
  spec.waitForGroup = true;
  spec.cancelFd = fds[0];
  auto start = std::chrono::steady_clock::now();
  ProcessResult r = mustRun(spec);
  signaller.join();
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_LT(secondsSince(start), 5.0);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.success());
}

TEST(ProcessRun, TellsTheChildsProcessID) {
  int told = 0;
  ProcessSpec spec = shell("echo $$");
  spec.onStarted = [&told](int pid) { told = pid; };
  ProcessResult r = mustRun(spec);
  EXPECT_GT(told, 0);
  EXPECT_EQ(r.stdoutText, std::to_string(told) + "\n");
}

TEST(ProcessRun, DeliversLinesOfBothStreamsAsTheyArrive) {
  orvanta::testing::TempDir dir;
  const std::string seen = dir.path() + "/seen";
  std::vector<std::string> out, err;
  // The child goes on only once the first line has been delivered (or after
  // 30 s, and then says so): lines held back until the end would fail here.
  ProcessSpec spec = shell("printf 'a\\nb\\r\\n\\n'; echo e1 >&2; i=0; while [ ! -e " + seen +
                           " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                           "[ -e " +
                           seen + " ] && printf last || printf unseen; echo e2 >&2");
  spec.keepOutput = false;
  spec.onLine = [&](OutputStream stream, std::string_view line) {
    if (stream == OutputStream::stdoutStream) {
      if (out.empty()) std::ofstream{seen};
      out.emplace_back(line);
    } else {
      err.emplace_back(line);
    }
  };
  ProcessResult r = mustRun(spec);
  EXPECT_THAT(out, ElementsAre("a", "b\r", "", "last"));
  EXPECT_THAT(err, ElementsAre("e1", "e2"));
  EXPECT_EQ(r.stdoutText, "");  // not kept
}

TEST(ProcessRun, TooLongLineStopsDeliveryButTheChildIsDrained) {
  std::vector<std::string> lines;
  std::vector<OutputStream> overflows;
  ProcessSpec spec =
      shell("echo ok >&2; head -c 300000 /dev/zero | tr '\\0' z >&2; echo; echo after >&2");
  spec.maxLineBytes = 1000;
  spec.onLine = [&](OutputStream, std::string_view line) { lines.emplace_back(line); };
  spec.onLineTooLong = [&](OutputStream stream) { overflows.push_back(stream); };
  spec.timeout = 20s;
  ProcessResult r = mustRun(spec);
  EXPECT_TRUE(r.success());
  EXPECT_THAT(lines, ElementsAre("ok", ""));  // the empty line is stdout's
  EXPECT_THAT(overflows, ElementsAre(OutputStream::stderrStream));
}

TEST(ProcessRun, WorkingDirectoryAndExplicitEnvironment) {
  ScriptDir dir;
  ProcessSpec spec = shell("pwd; echo \"[$FOO][$HOME]\"");
  spec.dir = dir.path();
  spec.env = std::vector<std::string>{"FOO=bar", "PATH=/usr/bin:/bin"};
  ProcessResult r = mustRun(spec);
  // Nothing of this process's environment (HOME) reached the child.
  EXPECT_EQ(r.stdoutText, std::filesystem::canonical(dir.path()).string() + "\n[bar][]\n");
}

TEST(ProcessRun, ChildGetsNoneOfOurDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  ProcessResult r = mustRun(shell("ls /proc/$$/fd"));
  ::close(leaked);
  EXPECT_THAT(r.stdoutText, HasSubstr("0\n1\n2\n"));
  EXPECT_THAT(r.stdoutText, Not(HasSubstr("\n" + std::to_string(leaked) + "\n")));
}

TEST(ProcessLookup, MissingProgramIsAStartError) {
  ProcessSpec spec;
  spec.program = "orvanta-no-such-program";
  auto r = runProcess(spec, systemClock());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "exec: \"orvanta-no-such-program\": executable file not found in $PATH");

  spec.program = "/nonexistent/prog";
  r = runProcess(spec, systemClock());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "fork/exec /nonexistent/prog: no such file or directory");
}

TEST(ProcessLookup, EmptyAndRelativePathEntriesAreNeverUsed) {
  ScriptDir dir;
  std::string marker = dir.path() + "/ran";
  dir.writeScript("prog", "touch " + marker);
  std::filesystem::create_directory(dir.path() + "/bin");
  dir.writeScript("bin/prog", "touch " + marker);

  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    ProcessSpec spec;
    spec.program = "prog";
    spec.env = std::vector<std::string>{"PATH=:.:bin::/usr/bin:/bin:"};
    auto r = runProcess(spec, systemClock());
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().message(), HasSubstr("executable file not found in $PATH"));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Absolute entries still work, and a name with "/" is used as given.
    spec.program = "sh";
    spec.args = {"-c", "true"};
    EXPECT_TRUE(mustRun(spec).success());
    spec.program = "./prog";
    spec.args = {};
    EXPECT_TRUE(mustRun(spec).success());
    EXPECT_TRUE(std::filesystem::exists(marker));
  }
  std::filesystem::current_path(previous);
}

TEST(ProcessLookup, UsesThePathOfTheChildsEnvironment) {
  ScriptDir dir;
  std::filesystem::create_directory(dir.path() + "/bin");
  dir.writeScript("bin/only-here", "echo found");
  ProcessSpec spec;
  spec.program = "only-here";
  spec.env = std::vector<std::string>{"PATH=/nonexistent:" + dir.path() + "/bin"};
  EXPECT_EQ(mustRun(spec).stdoutText, "found\n");
  spec.env = std::vector<std::string>{"PATH=/nonexistent"};
  EXPECT_FALSE(runProcess(spec, systemClock()).ok());

  // Without a PATH of its own nothing is found, whatever this process's PATH.
  spec.program = "sh";
  spec.env = std::vector<std::string>{"FOO=bar"};
  auto r = runProcess(spec, systemClock());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "exec: \"sh\": executable file not found in $PATH");
  EXPECT_FALSE(startDetached("sh", {"-c", "true"}, spec.env).ok());
}

TEST(ProcessLookup, RelativeProgramResolvesAgainstTheWorkingDirectory) {
  ScriptDir dir;
  dir.writeScript("tool", "echo from-tool");
  ProcessSpec spec;
  spec.program = "./tool";
  spec.dir = dir.path();
  EXPECT_EQ(mustRun(spec).stdoutText, "from-tool\n");
}

TEST(ProcessDetached, StartsWithoutWaitingAndLeavesNoZombie) {
  ScriptDir dir;
  std::string record = dir.path() + "/record";
  std::string script = dir.writeScript(
      "opener", "printf '%s|' \"$@\" > " + record + ".tmp; echo $$ >> " + record + ".tmp; mv " +
                    record + ".tmp " + record + "; echo chatter; echo noise >&2");
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(startDetached(script, {"https://x.test/a b", "two"}, systemPath).ok());
  EXPECT_LT(secondsSince(start), 30.0);

  std::string text;
  for (int i = 0; i < 3000 && text.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream in(record);
    std::getline(in, text);
  }
  ASSERT_THAT(text, HasSubstr("https://x.test/a b|two|"));
  std::string pid = text.substr(text.rfind('|') + 1);
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = !std::filesystem::exists("/proc/" + pid);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "child " << pid << " was not reaped";
}

}  // namespace
}  // namespace orvanta
