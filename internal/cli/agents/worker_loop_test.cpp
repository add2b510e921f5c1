/*
 * Checks the worker loop against a fake platform that records each request: the order of
 * heartbeats, leases and job reports, the bodies they carry, and how job output and usage are
 * built from what a shell command prints. The fixture either runs runWorkerLoop with a clock that
 * throws the stop switch at a chosen wait, or calls executeCLIWorkerJob directly for one job.
 * Replies listed for a target are handed out in order, so each lease reply is used by one poll. A
 * loopback fixture checks what still goes out once the interrupt has come.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>

#include "internal/cli/agents/worker.h"
#include "internal/support/build_settings.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_clock.h"
#include "internal/testsupport/worker_support.h"

namespace orvanta::cli {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::Not;
using workertest::CancellingClock;
using workertest::requestLines;

constexpr const char* leaseTarget = "/v1/workers/w1/jobs/lease";
constexpr const char* heartbeatTarget = "/v1/workers/w1/heartbeat";
// One leased job j1 with lease l1; the "<b>" in its input shows how the completion body escapes
// angle brackets.
constexpr const char* jobReply =
    R"({"data":{"id":"j1","worker_id":"w1","offer_id":"off_1","status":"leased",)"
    R"("input":{"messages":[{"role":"user","content":"hi <b>"}]},"lease_id":"l1"}})";
// The usage a job reports when its output held no usage object and the clock did not move between
// start and end: zero seconds, priced per compute second.
constexpr const char* noUsage = R"({"pricing_unit":"compute_second","runtime_seconds":0})";

class WorkerLoopTest : public testing::CommandTest {
 protected:
  // The platform accepts the worker's heartbeats and the job j1's result.
  void acceptHeartbeats() { platform.on("POST", heartbeatTarget, FakeReply(200, "{}")); }
  void acceptCompletion() {
    platform.on("POST", "/v1/worker-jobs/j1/complete", FakeReply(200, "{}"));
  }
  void acceptFailure() { platform.on("POST", "/v1/worker-jobs/j1/fail", FakeReply(200, "{}")); }

  // A command worker that polls every second; runLoop copies this kind into the offer, so leases
  // ask for "command".
  static workerRunConfig commandConfig(std::string command) {
    workerRunConfig config;
    config.Kind = "command";
    config.Command = std::move(command);
    config.Interval = 1s;
    return config;
  }

  // Runs the loop until its n-th wait.
  void runLoop(const workerRunConfig& config, int waitsBeforeCancel) {
    // The stop switch is made from the fixture clock, but the loop waits on loopClock, which
    // throws it at the chosen wait; the loop then breaks and sends only the offline heartbeat.
    auto cancellation = Cancellation::create(clock);
    ASSERT_TRUE(cancellation);
    CancellingClock loopClock(*cancellation, waitsBeforeCancel);
    // The fixture's context with two changes: the cancelling clock, and a runner that starts real
    // processes so the shell commands actually run.
    Context loopCtx{console, loopClock,  env, platform, systemProcessRunner(),
                    browser, interrupts, heap};
    cliWorker worker;
    worker.ID = "w1";
    cliWorkerOffer offer;
    offer.Kind = config.Kind;
    runWorkerLoop(loopCtx, *cancellation, worker, offer, config);
  }

  static cliWorkerJob job(JSON input = JSON::object()) {
    cliWorkerJob leased;
    leased.ID = "j1";
    leased.LeaseID = "l1";
    leased.Input = std::move(input);
    return leased;
  }

  // One job run outside the loop, so the only request it sends is its own complete or fail report.
  Status execute(Context& context, const workerRunConfig& config, const cliWorkerJob& leased) {
    return executeCLIWorkerJob(context, Cancellation::never(clock), leased, cliWorkerOffer{},
                               config);
  }
  Status execute(const workerRunConfig& config) { return execute(ctx, config, job()); }

  // The last request, as "target body".
  std::string lastCall() const {
    auto requests = platform.requests();
    // A readable value, so an expectation on an empty request log fails with a clear message.
    if (requests.empty()) return "<none>";
    return requests.back().target + " " + requests.back().body;
  }
};

TEST_F(WorkerLoopTest, LeasesUntilCancelledAndRunsTheJobItGets) {
  acceptHeartbeats();
  acceptCompletion();
  // Four polls: blank text means no job; a reply without data is a printed lease error; jobReply
  // runs j1; the empty reply means no job.
  platform.on("POST", leaseTarget,
              {FakeReply(200, " \n"), FakeReply(200, R"({"data":null})"), FakeReply(200, jobReply),
               FakeReply(200, "")});
  // With three waits: the job's poll returns pollAgain, so its lease follows the completion with
  // no wait, and the third wait ends the loop.
  runLoop(commandConfig("cat"), 3);
  EXPECT_THAT(requestLines(platform.requests()),
              ElementsAre("POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/worker-jobs/j1/complete",  // then at once the next lease
                          "POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/workers/w1/heartbeat"));
  auto requests = platform.requests();
  const std::string version = build::version;
  EXPECT_EQ(requests[0].body,
            R"({"accepting_jobs":true,"status":"online","version":")" + version + R"("})");
  EXPECT_EQ(requests[1].body, R"({"kinds":["command"]})");
  EXPECT_EQ(requests[1].header("content-type"), "application/json");
  // cat echoes the input as written: the command saw all of it and its end.
  EXPECT_EQ(requests[6].body,
            R"({"lease_id":"l1","output":{"messages":[{"content":"hi \u003cb\u003e",)"
            R"("role":"user"}]},"usage":)" +
                std::string(noUsage) + "}");
  EXPECT_EQ(requests.back().body,
            R"({"accepting_jobs":false,"status":"offline","version":")" + version + R"("})");
  // Only the reply without data is printed; blank replies pass silently.
  EXPECT_EQ(err(), "lease failed: response did not include data\n");
}

TEST_F(WorkerLoopTest, LoopRequestsGetFreshIdempotencyKeysEvenWithAFixedOne) {
  acceptHeartbeats();
  acceptCompletion();
  // This would fix the key for ordinary requests; the loop builds its keys from an empty
  // environment instead.
  env.set("TARVEL_IDEMPOTENCY_KEY", "fixed-key");
  platform.on("POST", leaseTarget, {FakeReply(200, jobReply), FakeReply(200, "")});
  // One wait: lease j1, complete, lease nothing, wait, offline. That makes six requests, each
  // needing its own key.
  runLoop(commandConfig("cat"), 1);
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 6u);
  std::set<std::string> keys;
  for (const auto& r : requests) {
    std::string key = r.header("idempotency-key");
    EXPECT_THAT(key, ::testing::StartsWith("cli_")) << r.target;
    keys.insert(key);
  }
  // As many distinct keys as requests: no key was reused.
  EXPECT_EQ(keys.size(), requests.size());
}

// Runs children for real and lets the fake clock move while they run.
class AdvancingRunner final : public ProcessRunner {
 public:
  AdvancingRunner(FakeClock& clock, Duration step) : clock_(clock), step_(step) {}
  // Moving the clock before the child starts makes the measured run time exactly the step, however
  // long the real process takes.
  Result<ProcessResult> run(const ProcessSpec& spec) override {
    clock_.advance(step_);
    return systemProcessRunner().run(spec);
  }
  Status startDetached(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {
    return okStatus();
  }
  Result<std::unique_ptr<StreamedChild>> startStreamed(const StreamedProcessSpec&,
                                                       std::shared_ptr<StreamReceiver>) override {
    return Error("not used");
  }

 private:
  FakeClock& clock_;
  Duration step_;
};

TEST_F(WorkerLoopTest, TheUsageObjectIsSharedWithTheOutput) {
  acceptCompletion();
  AdvancingRunner runner(clock, 1500ms);
  Context timed{console, clock, env, platform, runner, browser, interrupts, heap};
  ASSERT_TRUE(
      execute(timed, commandConfig(R"(printf '{"result":"ok","usage":{"tokens":3}}')"), job()));
  // The 1500 ms step becomes runtime_seconds 1.5. The runtime and pricing unit are written into
  // the output's own usage object, beside its tokens, and that same object is sent as the report's
  // usage.
  const std::string usage = R"({"pricing_unit":"compute_second","runtime_seconds":1.5,"tokens":3})";
  EXPECT_EQ(lastCall(),
            "/v1/worker-jobs/j1/complete "
            R"({"lease_id":"l1","output":)"
            R"({"result":"ok","usage":)" +
                usage + R"(},"usage":)" + usage + "}");
}

TEST_F(WorkerLoopTest, WhatACommandPrintsBecomesTheOutputOrTheError) {
  acceptCompletion();
  acceptFailure();
  // Stdout that is not a JSON object becomes an object of trimmed stdout and stderr; the array
  // [1,2] is treated the same way. A null answer stays null. A usage member that is not an object
  // is left in place and a fresh usage is sent. A nonzero exit or a signal fails the job with a
  // message built from stderr, which is empty for the kill.
  struct Case {
    const char* command;
    const char* call;   // the last request: target and body
    const char* error;  // of the job, "" when it completed
  } cases[] = {
      {"echo hello; echo ' warn ' >&2",
       R"(complete {"lease_id":"l1","output":{"stderr":"warn","stdout":"hello"},"usage":)", ""},
      {"true", R"(complete {"lease_id":"l1","output":{"stderr":"","stdout":""},"usage":)", ""},
      {"echo null", R"(complete {"lease_id":"l1","output":null,"usage":)", ""},
      {"echo '[1,2]'",
       R"(complete {"lease_id":"l1","output":{"stderr":"","stdout":"[1,2]"},"usage":)", ""},
      {R"(echo '{"usage":"text"}')",
       R"(complete {"lease_id":"l1","output":{"usage":"text"},"usage":)", ""},
      {"echo boom >&2; exit 1", R"(fail {"error":"exit status 1: boom","lease_id":"l1","usage":)",
       "exit status 1: boom"},
      {"kill -TERM $$", R"(fail {"error":"signal: terminated: ","lease_id":"l1","usage":)",
       "signal: terminated: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Status status = execute(commandConfig(c.command));
    EXPECT_EQ(status ? "" : status.error().message(), c.error);
    // The fixture clock never moves here, so every report ends with noUsage.
    EXPECT_EQ(lastCall(), "/v1/worker-jobs/j1/" + std::string(c.call) + noUsage + "}");
  }
}

TEST_F(WorkerLoopTest, NoCredentialReachesTheCommand) {
  acceptCompletion();
  // Two credential values and one ordinary variable; the command's env listing becomes its stdout,
  // so the completion body shows what the child inherited.
  env.set("API_KEY", "second-key");
  env.set("SUPABASE_ACCESS_TOKEN", "sbp_secret");
  env.set("WORKER_TEST_VALUE", "kept");
  ASSERT_TRUE(execute(commandConfig("env")));
  std::string call = lastCall();
  EXPECT_THAT(call, HasSubstr("WORKER_TEST_VALUE=kept"));
  // None of these values may appear anywhere in the completion request.
  for (const char* secret : {"test-key", "second-key", "sbp_secret"}) {
    EXPECT_THAT(call, Not(HasSubstr(secret)));
  }
}

TEST_F(WorkerLoopTest, AKindOutsideTheThreeFailsEveryJob) {
  acceptFailure();
  workerRunConfig config = commandConfig("cat");
  // Not one of the three supported kinds, so the job is failed with zero runtime.
  config.Kind = "weird";
  Status status = execute(config);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "unsupported worker kind \"weird\"");
  EXPECT_EQ(lastCall(), R"(/v1/worker-jobs/j1/fail {"error":"unsupported worker kind \"weird\"",)"
                        R"("lease_id":"l1","usage":)" +
                            std::string(noUsage) + "}");
}

TEST_F(WorkerLoopTest, ALeasedJobThatDoesNotDecodeIsFailedBackWhenItHasAnID) {
  acceptHeartbeats();
  platform.on("POST", "/v1/worker-jobs/j9/fail", FakeReply(200, "{}"));
  // First reply: data with ids but an input of plain text, which does not decode, so it is failed
  // back to j9 with lease l9. Second: the same fault without an id, so it is only printed. Third:
  // decodes, but the id is empty.
  platform.on("POST", leaseTarget,
              {FakeReply(200, R"({"data":{"id":"j9","lease_id":"l9","input":"text"}})"),
               FakeReply(200, R"({"data":{"input":"text"}})"), FakeReply(200, R"({"data":{}})")});
  runLoop(commandConfig("cat"), 3);
  EXPECT_THAT(requestLines(platform.requests()),
              ElementsAre("POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/worker-jobs/j9/fail", "POST /v1/workers/w1/heartbeat",
                          "POST /v1/workers/w1/jobs/lease", "POST /v1/workers/w1/heartbeat",
                          "POST /v1/workers/w1/jobs/lease", "POST /v1/workers/w1/heartbeat"));
  const std::string decoding = "cannot decode the leased job: json: cannot decode response data";
  EXPECT_EQ(platform.requests()[2].body,
            R"({"error":")" + decoding + R"(","lease_id":"l9","usage":)" + noUsage + "}");
  // All three are printed; the first one's fail callback succeeded, so no callback error is
  // appended to it.
  EXPECT_EQ(err(), "lease failed: " + decoding + "\nlease failed: " + decoding +
                       "\nlease failed: the leased job has no id\n");
}

// A runner whose every run throws.
class ThrowingRunner final : public ProcessRunner {
 public:
  // The throw reaches guardedTask, which turns it into the job's error, so the fail callback still
  // carries "internal error: boom".
  Result<ProcessResult> run(const ProcessSpec&) override { throw std::runtime_error("boom"); }
  Status startDetached(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {
    return okStatus();
  }
  Result<std::unique_ptr<StreamedChild>> startStreamed(const StreamedProcessSpec&,
                                                       std::shared_ptr<StreamReceiver>) override {
    return Error("not used");
  }
};

TEST_F(WorkerLoopTest, AnExceptionInsideAJobFailsThatJobAndTheLoopGoesOn) {
  acceptHeartbeats();
  acceptFailure();
  platform.on("POST", leaseTarget, {FakeReply(200, jobReply), FakeReply(200, "")});
  auto cancellation = Cancellation::create(clock);
  ASSERT_TRUE(cancellation);
  // One wait: after the failed job the loop leases again at once, gets nothing, waits and stops.
  CancellingClock loopClock(*cancellation, 1);
  ThrowingRunner runner;
  Context throwing{console, loopClock, env, platform, runner, browser, interrupts, heap};
  cliWorker worker;
  worker.ID = "w1";
  runWorkerLoop(throwing, *cancellation, worker, cliWorkerOffer{}, commandConfig("cat"));
  EXPECT_THAT(requestLines(platform.requests()),
              ElementsAre("POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/worker-jobs/j1/fail", "POST /v1/workers/w1/heartbeat",
                          "POST /v1/workers/w1/jobs/lease", "POST /v1/workers/w1/heartbeat"));
  EXPECT_THAT(platform.requests()[2].body, HasSubstr(R"("error":"internal error: boom")"));
  // runJob prints the job's error, and the loop goes on to the next poll.
  EXPECT_EQ(err(), "job j1 failed: internal error: boom\n");
}

TEST_F(WorkerLoopTest, FailedCallbacksAreReportedWithTheJob) {
  // A failing fail callback has its error appended to the task's error.
  platform.on("POST", "/v1/worker-jobs/j1/fail", FakeReply(500, "nope"));
  Status failed = execute(commandConfig("echo x >&2; exit 1"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "exit status 1: x; fail callback failed: request failed with status 500: nope");

  platform.clearRequests();
  // When the completion callback fails, only its error is returned and no fail callback follows.
  platform.on("POST", "/v1/worker-jobs/j1/complete", FakeReply(502, "bad gateway"));
  Status incomplete = execute(commandConfig("echo ok"));
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(incomplete.error().message(), "request failed with status 502: bad gateway");
  EXPECT_THAT(requestLines(platform.requests()), ElementsAre("POST /v1/worker-jobs/j1/complete"));
}

TEST_F(WorkerLoopTest, HeartbeatAndLeaseFailuresDoNotEndTheLoop) {
  // Every heartbeat fails here; the loop ignores those failures and never prints them.
  platform.on("POST", heartbeatTarget, FakeReply(500, "down"));
  FakeReply refused;
  refused.transportError = "connection refused";
  // The first lease gets a transport error, which is printed; the second is empty; after two waits
  // the loop sends offline.
  platform.on("POST", leaseTarget, {refused, FakeReply(200, "")});
  runLoop(commandConfig("cat"), 2);
  EXPECT_THAT(requestLines(platform.requests()),
              ElementsAre("POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/workers/w1/heartbeat", "POST /v1/workers/w1/jobs/lease",
                          "POST /v1/workers/w1/heartbeat"));
  EXPECT_EQ(err(),
            "lease failed: request to POST /v1/workers/w1/jobs/lease failed: connection refused\n");
}

// Through libcurl, which honours the interrupt: once it came the worker
// leases nothing and says nothing more of itself but "offline".
class WorkerInterruptTest : public testing::LoopbackCommandTest {};

TEST_F(WorkerInterruptTest, AfterTheInterruptOnlyTheLastReportsGoOut) {
  env.set("TARVEL_API_KEY", "k");
  platform.on("POST", heartbeatTarget, FakeReply(200, "{}"));
  platform.on("POST", leaseTarget, FakeReply(200, jobReply));
  // Cancelled before any request: leases and online heartbeats are polling posts and are cut off.
  // The offline heartbeat is a last report, so it still reaches the platform as the only recorded
  // request.
  interrupts.cancellation().cancel();
  auto lease = leaseCLIWorkerJob(ctx, "w1", "openai_chat");
  ASSERT_FALSE(lease);
  EXPECT_THAT(lease.error().message(), HasSubstr("request cancelled"));
  EXPECT_FALSE(sendWorkerHeartbeat(ctx, "w1", "online"));
  ASSERT_TRUE(sendWorkerHeartbeat(ctx, "w1", "offline"));
  EXPECT_THAT(requestLines(platform.requests()), ElementsAre("POST /v1/workers/w1/heartbeat"));
  EXPECT_THAT(platform.requests().back().body, HasSubstr(R"("status":"offline")"));
}

}  // namespace
}  // namespace orvanta::cli
