// `deploy` on the real binary: the interrupt and terminate signals during a
// local build stop the builder, remove every temporary file, mark the build
// failed and end with one error line and status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/process_probe.h"
#include "internal/testsupport/temp_dir.h"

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
using ::testing::IsEmpty;

// Stands in for npm: notes the pids of itself and of a child it starts,
// then waits for the child, which sleeps far longer than any test runs.
constexpr const char* kStuckInstaller = R"SH(#!/bin/sh
sleep 300 &
echo "$$ $!" > "$FAKE_STARTED.tmp"
mv "$FAKE_STARTED.tmp" "$FAKE_STARTED"
echo "installing"
wait
)SH";

constexpr const char* kBuildReply =
    R"({"data":{"app":{"id":"app_1"},"build":{"id":"bld_1","name":"Shop","status":"queued"}}})";

class DeploySignalTest : public ::testing::Test {
 protected:
  DeploySignalTest() {
    for (const std::string& folder : {tmp, bin, project}) fs::create_directories(folder);
    std::ofstream(bin + "/npm") << kStuckInstaller;
    fs::permissions(bin + "/npm", fs::perms::owner_all);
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

  std::vector<std::string> failBodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : platform.requests()) {
      if (r.target == "/v1/app-builds/bld_1/fail") bodies.push_back(r.body);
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

}  // namespace
}  // namespace orvanta::cli
