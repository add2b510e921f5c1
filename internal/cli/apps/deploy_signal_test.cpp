// `deploy` on the real binary: the interrupt and terminate signals during a
// local build stop the builder, remove every temporary file, mark the build
// failed and end with one error line and status 1, also when the signal
// arrives twice (relayed by a launcher) or a second one says to stop now.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "internal/support/signals.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/process_probe.h"
#include "internal/testsupport/temp_dir.h"
#include "internal/testsupport/testdata_path.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::eventually;
using orvanta::testing::processEnded;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::CLIOutcome;
using testing::CLIRunner;
using testing::FakePlatform;
using testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Stands in for npm: notes the pids of itself and of a child it starts,
// then waits for the child, which sleeps far longer than any test runs.
constexpr const char* kStuckInstaller = R"SH(#!/bin/sh
sleep 300 &
echo "$$ $!" > "$FAKE_STARTED.tmp"
mv "$FAKE_STARTED.tmp" "$FAKE_STARTED"
echo "installing"
wait
)SH";

// Stands in for npm: an install creates the packages it names and an
// OpenNext builder that leaves a small .open-next behind.
constexpr const char* kInstaller = R"SH(#!/bin/sh
case "$1" in ci|install) shift ;; *) exit 0 ;; esac
for word in "$@"; do
  case "$word" in -*) ;; *) mkdir -p "node_modules/${word%@latest}"; echo '{}' > "node_modules/${word%@latest}/package.json" ;; esac
done
mkdir -p node_modules/.bin
printf '#!/bin/sh\nmkdir -p .open-next\necho worker > .open-next/worker.js\n' > node_modules/.bin/opennextjs-cloudflare
chmod +x node_modules/.bin/opennextjs-cloudflare
)SH";

constexpr const char* kOutput =
    "/v1/app-builds/bld_1/output?kind=cloudflare_opennext_artifact&filename=output.tar.gz";

constexpr const char* kBuildStatus = "/v1/app-builds/bld_1";
constexpr const char* kFail = "/v1/app-builds/bld_1/fail";

constexpr const char* kBuildReply =
    R"({"data":{"app":{"id":"app_1"},"build":{"id":"bld_1","name":"Shop","status":"queued"}}})";

class DeploySignalTest : public ::testing::Test {
 protected:
  DeploySignalTest() {
    for (const std::string& folder : {tmp, bin, project}) fs::create_directories(folder);
    installer(kStuckInstaller);
    std::ofstream(project + "/package.json") << R"({"dependencies":{"next":"16.4.6"}})";
    std::ofstream(project + "/page.js") << "export default function Page() { return null; }\n";
    runner.useBaseURL(platform.baseURL());
    runner.useAPIKey("test-key");
    runner.setEnv("TMPDIR", tmp);
    runner.setEnv("PATH", bin + ":/usr/bin:/bin");
    runner.setEnv("FAKE_STARTED", started);
    platform.on("POST", "/v1/app-sources/upload-url",
                FakeReply(200, R"({"success":true,"data":{"source":{"id":"src_1"},"upload":)"
                               R"({"url":")" +
                                   platform.baseURL() + R"(/storage/src_1"}}})"));
    platform.on("PUT", "/storage/src_1", FakeReply(200));
    platform.on("POST", "/v1/app-sources/src_1/complete", FakeReply(200, "{}"));
    platform.on("POST", "/v1/app-builds", FakeReply(200, kBuildReply));
    platform.on("POST", "/v1/app-builds/bld_1/logs", FakeReply(200, "{}"));
    platform.on("POST", "/v1/app-builds/bld_1/fail", FakeReply(200, "{}"));
  }

  void installer(const char* script) const {
    std::ofstream(bin + "/npm") << script;
    fs::permissions(bin + "/npm", fs::perms::owner_all);
  }
  bool received(const std::string& method, const std::string& target) const {
    for (const auto& r : platform.requests()) {
      if (r.method == method && r.target == target) return true;
    }
    return false;
  }
  std::vector<std::string> targetsAfter(const std::string& target) const {
    std::vector<std::string> after;
    bool seen = false;
    for (const auto& r : platform.requests()) {
      if (seen) after.push_back(r.method + " " + r.target);
      seen = seen || r.target == target;
    }
    return after;
  }
  // Signals the deploy once the held request arrived; answers its outcome.
  CLIOutcome interruptWhenHeld(const std::vector<std::string>& words, const std::string& method,
                               const std::string& target) {
    // Far beyond the test's life: only cutting the request off ends it.
    runner.setEnv("TARVEL_REQUEST_TIMEOUT", "10h");
    auto deploy = runner.start(words);
    EXPECT_GT(deploy->pid(), 0);
    EXPECT_TRUE(eventually([&] { return received(method, target); })) << method << " " << target;
    EXPECT_TRUE(deploy->signal(SIGTERM));
    return deploy->wait();
  }
  // What a deploy is doing when the signal comes, and what it leaves behind.
  struct phase {
    const char* name;
    std::vector<std::string> words;
    std::function<void(DeploySignalTest&)> script;  // replies and installer
    std::function<bool(const DeploySignalTest&)> reached;
    const char* errorLine;
    std::vector<std::string> failBodies;  // of the fail calls the platform receives
  };
  std::vector<phase> phases() const {
    const std::vector<std::string> local = {"deploy", project, "--wait", "--build", "local"};
    const std::vector<std::string> interrupted = {R"({"reason":"local build interrupted"})"};
    return {
        {"the build is polled",
         {"deploy", project, "--wait", "--build", "remote"},
         [](DeploySignalTest& t) {
           t.platform.on("GET", kBuildStatus, FakeReply(200, R"({"data":{"status":"building"}})"));
         },
         [](const DeploySignalTest& t) { return t.received("GET", kBuildStatus); },
         "orvanta: deploy interrupted",
         {}},
        {"the local builder runs", local, [](DeploySignalTest&) {},
         [](const DeploySignalTest& t) { return fs::exists(t.started); },
         "orvanta: local build interrupted", interrupted},
        {"the artifact upload hangs", local,
         [](DeploySignalTest& t) {
           t.installer(kInstaller);
           t.platform.on("PUT", kOutput, FakeReply::held());
         },
         [](const DeploySignalTest& t) { return t.received("PUT", kOutput); },
         "orvanta: local build interrupted", interrupted},
    };
  }
  // Starts the deploy of `p` and answers it once it reached the phase.
  std::unique_ptr<testing::CLIProcess> startAndReach(const phase& p) {
    fs::remove(started);
    platform.clearRequests();
    installer(kStuckInstaller);
    p.script(*this);
    // Far beyond the test's life: only cutting a request off ends it.
    runner.setEnv("TARVEL_REQUEST_TIMEOUT", "10h");
    auto deploy = runner.start(p.words);
    EXPECT_GT(deploy->pid(), 0);
    EXPECT_TRUE(eventually([&] { return p.reached(*this); })) << p.name;
    return deploy;
  }
  // The installer's pid and its child's, when it started.
  std::vector<std::string> installerProcesses() const {
    std::string installerPid, grandchild;
    std::ifstream(started) >> installerPid >> grandchild;
    std::vector<std::string> pids;
    for (const std::string& pid : {installerPid, grandchild}) {
      if (!pid.empty()) pids.push_back(pid);
    }
    return pids;
  }
  // The deploy ended as one interrupt ends it: status 1, one final line, the
  // fail calls the phase owes, no temporary file and no child left.
  void expectEndedCleanly(const phase& p, const CLIOutcome& outcome) {
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.stderrText;
    EXPECT_EQ(errorLines(outcome.stderrText), std::vector<std::string>{p.errorLine});
    EXPECT_EQ(failBodies(), p.failBodies);
    EXPECT_THAT(leftovers(), IsEmpty());
    std::vector<std::string> pids = installerProcesses();
    EXPECT_TRUE(eventually([&] {
      return std::all_of(pids.begin(), pids.end(),
                         [](const auto& pid) { return processEnded(pid); });
    })) << "the installer or its child survived";
    for (const std::string& pid : pids) ::kill(std::stoi(pid), SIGKILL);
  }

  static std::vector<std::string> errorLines(const std::string& stderrText) {
    std::istringstream lines(stderrText);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("orvanta: ")) found.push_back(line);
    }
    return found;
  }

  std::vector<std::string> failBodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : platform.requests()) {
      if (r.target == kFail) bodies.push_back(r.body);
    }
    return bodies;
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp)) names.push_back(entry.path().filename());
    return names;
  }

  testing::TempDir dir;
  const std::string tmp = dir / "tmp";
  const std::string bin = dir / "bin";
  const std::string project = dir / "shop";
  const std::string started = dir / "started";
  FakePlatform platform;
  CLIRunner runner;
};

TEST_F(DeploySignalTest, ASignalDuringTheLocalBuildCleansUpAndFailsTheBuild) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove(started);
    platform.clearRequests();
    auto deploy = runner.start({"deploy", project, "--wait", "--build", "local"});
    ASSERT_GT(deploy->pid(), 0);
    // The installer runs, in a process group of its own, with a child.
    ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
    std::string installer, grandchild;
    std::ifstream(started) >> installer >> grandchild;
    ASSERT_FALSE(grandchild.empty());

    ASSERT_TRUE(deploy->signal(signal));
    CLIOutcome outcome = deploy->wait();
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.stderrText;
    std::istringstream lines(outcome.stderrText);
    std::vector<std::string> errorLines;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("orvanta: ")) errorLines.push_back(line);
    }
    EXPECT_EQ(errorLines, std::vector<std::string>{"orvanta: local build interrupted"});
    EXPECT_TRUE(outcome.stderrText.ends_with("orvanta: local build interrupted\n"));
    EXPECT_EQ(failBodies(), std::vector<std::string>{R"({"reason":"local build interrupted"})"});
    EXPECT_THAT(leftovers(), IsEmpty());
    EXPECT_TRUE(eventually([&] { return processEnded(installer) && processEnded(grandchild); }))
        << "installer " << installer << " or its child " << grandchild << " survived";
    for (const std::string& pid : {installer, grandchild}) ::kill(std::stoi(pid), SIGKILL);
  }
}

// The request under way when the signal comes is cut off, not waited for:
// none of these replies is ever released.
TEST_F(DeploySignalTest, ASignalCutsOffTheArtifactUploadUnderWay) {
  installer(kInstaller);
  platform.on("PUT", kOutput, FakeReply::held());
  CLIOutcome outcome =
      interruptWhenHeld({"deploy", project, "--wait", "--build", "local"}, "PUT", kOutput);
  EXPECT_EQ(outcome.exitStatus, 1) << outcome.stderrText;
  EXPECT_EQ(errorLines(outcome.stderrText),
            std::vector<std::string>{"orvanta: local build interrupted"});
  EXPECT_EQ(failBodies(), std::vector<std::string>{R"({"reason":"local build interrupted"})"});
  EXPECT_EQ(targetsAfter(kOutput), std::vector<std::string>{"POST /v1/app-builds/bld_1/fail"});
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(DeploySignalTest, ASignalCutsOffAForwardedLogLineAndDropsTheRest) {
  installer(kStuckInstaller);
  platform.on("POST", "/v1/app-builds/bld_1/logs", FakeReply::held());
  CLIOutcome outcome = interruptWhenHeld({"deploy", project, "--wait", "--build", "local"}, "POST",
                                         "/v1/app-builds/bld_1/logs");
  EXPECT_EQ(outcome.exitStatus, 1) << outcome.stderrText;
  EXPECT_EQ(errorLines(outcome.stderrText),
            std::vector<std::string>{"orvanta: local build interrupted"});
  EXPECT_THAT(outcome.stderrText, Not(HasSubstr("timed out")));
  EXPECT_THAT(outcome.stderrText, Not(HasSubstr("did not close")));
  EXPECT_EQ(failBodies(), std::vector<std::string>{R"({"reason":"local build interrupted"})"});
  EXPECT_EQ(targetsAfter("/v1/app-builds/bld_1/logs"),
            std::vector<std::string>{"POST /v1/app-builds/bld_1/fail"});
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(DeploySignalTest, ASignalCutsOffARemoteBuildsSourceCompletion) {
  platform.on("POST", "/v1/app-sources/src_1/complete", FakeReply::held());
  CLIOutcome outcome = interruptWhenHeld({"deploy", project, "--wait", "--build", "remote"}, "POST",
                                         "/v1/app-sources/src_1/complete");
  EXPECT_EQ(outcome.exitStatus, 1) << outcome.stderrText;
  EXPECT_EQ(errorLines(outcome.stderrText),
            std::vector<std::string>{"orvanta: deploy interrupted"});
  EXPECT_THAT(targetsAfter("/v1/app-sources/src_1/complete"), IsEmpty());
  EXPECT_THAT(leftovers(), IsEmpty());
}

// A launcher that relays the terminal's Ctrl-C makes it arrive twice: the
// deploy ends exactly as after one signal, whatever it was doing.
TEST_F(DeploySignalTest, ACtrlCRelayedByALauncherIsOneInterrupt) {
  runner.useLauncher(testing::testdataPath("internal/testsupport", "relaying_launcher.sh"));
  for (const phase& p : phases()) {
    SCOPED_TRACE(p.name);
    auto deploy = startAndReach(p);
    ASSERT_TRUE(deploy->signalGroup(SIGINT));
    expectEndedCleanly(p, deploy->wait());
  }
}

TEST_F(DeploySignalTest, TwoSignalsCloseTogetherAreOneInterrupt) {
  for (const phase& p : phases()) {
    SCOPED_TRACE(p.name);
    auto deploy = startAndReach(p);
    ASSERT_TRUE(deploy->signal(SIGINT));
    std::this_thread::sleep_for(10ms);
    deploy->signal(SIGINT);
    expectEndedCleanly(p, deploy->wait());
  }
}

// A signal that comes after the first one's window says to stop now: the
// fail call under way is cut off, and the deploy still ends cleanly.
TEST_F(DeploySignalTest, ALaterSignalCutsOffTheFailCall) {
  phase p = phases()[1];
  p.script = [this](DeploySignalTest&) { platform.on("POST", kFail, FakeReply::held()); };
  auto deploy = startAndReach(p);
  ASSERT_TRUE(deploy->signal(SIGTERM));
  ASSERT_TRUE(eventually([&] { return received("POST", kFail); }));
  // The first signal came before the fail call was sent, so this one comes
  // later than the window, however slow the machine.
  std::this_thread::sleep_for(sameInterruptWindow + 100ms);
  ASSERT_TRUE(deploy->signal(SIGINT));
  expectEndedCleanly(p, deploy->wait());
  EXPECT_THAT(targetsAfter(kFail), IsEmpty());
}

}  // namespace
}  // namespace orvanta::cli
