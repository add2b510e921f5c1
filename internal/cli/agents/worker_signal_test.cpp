// `worker start` on the real binary: the interrupt and terminate signals end
// it cleanly, whether it waits for a tick or runs a job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "internal/support/text.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/process_probe.h"
#include "internal/testsupport/testdata_path.h"
#include "internal/testsupport/worker_support.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
using testing::CLIOutcome;
using testing::CLIRunner;
using testing::eventually;
using testing::FakePlatform;
using testing::FakeReply;
using ::testing::HasSubstr;
using workertest::requestLines;

// Each poll for a job goes to this target, so counting requests to it counts polls.
constexpr const char* leaseTarget = "/v1/workers/w1/jobs/lease";

class WorkerSignalTest : public ::testing::Test {
 protected:
  // Points the CLI at the fake platform and scripts the replies that worker start needs before it
  // polls.
  WorkerSignalTest() {
    runner.useBaseURL(platform.baseURL());
    runner.useAPIKey("test-key");
    workertest::scriptStart(platform);
  }
  std::size_t leases() const {
    std::size_t count = 0;
    for (const auto& r : platform.requests()) count += r.target == leaseTarget ? 1 : 0;
    return count;
  }

  FakePlatform platform;
  CLIRunner runner;
};

TEST_F(WorkerSignalTest, AnInterruptWhileIdleSendsOfflineAndEndsWithStatusZero) {
  // An empty lease reply hands out no job, so the worker keeps polling on its 50 ms interval.
  platform.on("POST", leaseTarget, FakeReply(200, ""));
  auto worker = runner.start({"worker", "start", "--interval", "50ms"});
  ASSERT_GT(worker->pid(), 0);
  ASSERT_TRUE(eventually([&] { return leases() >= 2; }));  // polling, between two ticks
  ASSERT_TRUE(worker->signal(SIGINT));
  CLIOutcome outcome = worker->wait();
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  // Only the start report reaches stdout; the interrupt adds nothing.
  EXPECT_EQ(outcome.stdoutText, "worker w1 online\noffer local/x (openai_chat) private\n");
  EXPECT_EQ(outcome.stderrText, "");
  auto requests = platform.requests();
  ASSERT_FALSE(requests.empty());
  // The last request is the heartbeat that reports the worker offline.
  EXPECT_EQ(requests.back().target, "/v1/workers/w1/heartbeat");
  EXPECT_THAT(requests.back().body, HasSubstr(R"("status":"offline")"));
}

TEST_F(WorkerSignalTest, TerminateDuringAJobFailsItThenGoesOffline) {
  std::string started = runner.home() + "/started";
  // The first lease hands out job j1; later leases get an empty reply.
  platform.on(
      "POST", leaseTarget,
      {FakeReply(200, R"({"data":{"id":"j1","lease_id":"l1","input":{}}})"), FakeReply(200, "")});
  platform.on("POST", "/v1/worker-jobs/j1/fail", FakeReply(200, "{}"));
  // The command marks that it started by creating a file, then sleeps far longer than the test
  // allows, so only cancellation can end it in time.
  auto worker = runner.start({"worker", "start", "--kind", "command", "--command",
                              "touch " + shellQuote(started) + "; sleep 30"});
  ASSERT_GT(worker->pid(), 0);
  // Signalling only once the file exists means the job is running, not still being leased.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
  auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(worker->signal(SIGTERM));
  worker->signal(SIGINT);  // a later signal is absorbed
  CLIOutcome outcome = worker->wait();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 20s);  // not the sleep's 30 s
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  // The trailing colon and space come from the cancelled command's empty stderr, appended after
  // the failure reason.
  EXPECT_EQ(outcome.stderrText, "job j1 failed: command cancelled: \n");
  auto lines = requestLines(platform.requests());
  ASSERT_GE(lines.size(), 2u);
  // The job's failure is reported before the offline heartbeat.
  EXPECT_EQ(lines[lines.size() - 2], "POST /v1/worker-jobs/j1/fail");
  EXPECT_EQ(lines.back(), "POST /v1/workers/w1/heartbeat");
  auto requests = platform.requests();
  EXPECT_THAT(requests[requests.size() - 2].body, HasSubstr(R"("error":"command cancelled: ")"));
  EXPECT_THAT(requests.back().body, HasSubstr(R"("status":"offline")"));
}

TEST_F(WorkerSignalTest, AnInterruptCutsOffALeaseUnderWayAndStillGoesOffline) {
  platform.on("POST", leaseTarget, FakeReply::held());  // never answered
  // With a ten-hour request time-out, the held lease can only end through the interrupt.
  runner.setEnv("TARVEL_REQUEST_TIMEOUT", "10h");
  auto worker = runner.start({"worker", "start"});
  ASSERT_GT(worker->pid(), 0);
  ASSERT_TRUE(eventually([&] { return leases() >= 1; }));
  ASSERT_TRUE(worker->signal(SIGINT));
  CLIOutcome outcome = worker->wait();
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stderrText, "");  // a lease the interrupt cut off did not fail
  auto lines = requestLines(platform.requests());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], std::string("POST ") + leaseTarget);
  EXPECT_EQ(lines.back(), "POST /v1/workers/w1/heartbeat");
  EXPECT_THAT(platform.requests().back().body, HasSubstr(R"("status":"offline")"));
}

TEST_F(WorkerSignalTest, ACtrlCRelayedByALauncherCountsOnce) {
  platform.on("POST", leaseTarget, FakeReply(200, ""));
  // The worker runs under a launcher script, and the signal goes to the whole process group, so
  // the interrupt can reach the worker more than once.
  runner.useLauncher(testing::testdataPath("internal/testsupport", "relaying_launcher.sh"));
  auto worker = runner.start({"worker", "start", "--interval", "50ms"});
  ASSERT_GT(worker->pid(), 0);
  ASSERT_TRUE(eventually([&] { return leases() >= 2; }));
  ASSERT_TRUE(worker->signalGroup(SIGINT));
  CLIOutcome outcome = worker->wait();
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stderrText, "");
  auto requests = platform.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().target, "/v1/workers/w1/heartbeat");
  EXPECT_THAT(requests.back().body, HasSubstr(R"("status":"offline")"));
  // Exactly one request may report offline, so a repeated interrupt must not start a second
  // shutdown.
  std::size_t offline = 0;
  for (const auto& r : requests)
    offline += r.body.find(R"("status":"offline")") != std::string::npos;
  EXPECT_EQ(offline, 1u);
}

}  // namespace
}  // namespace orvanta::cli
