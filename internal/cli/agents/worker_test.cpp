/*
 * Tests the worker start command and its helpers: registration, offer publishing, the
 * lease-polling loop, the offline heartbeat, and the parsing of flags, names and the task timeout.
 * WorkerStartTest runs workerStartUntil with a clock that records each wait and a cancellation
 * that ends the loop, then inspects the fake platform's requests in order. scriptStart supplies
 * the register, offer and heartbeat replies, and tests add or override routes before calling
 * start. The standalone tests call workerSlug, the flag parsers and workerTaskTimeout directly.
 */
#include "internal/cli/agents/worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "internal/support/build_settings.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/worker_support.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeReply;
using workertest::CancellingClock;
using workertest::requestLines;
using workertest::scriptStart;

// `worker start` with the loop ended by a cancellation after some waits.
class WorkerStartTest : public testing::CommandTest {
 protected:
  // With no waits the loop is cancelled before it starts.
  Status start(const Words& words, int waitsBeforeCancel = 0) {
    // The cancellation and clock are members, not locals, so they outlast this call and a test can
    // read loopClock->waits() afterwards; each call replaces both.
    cancellation = std::make_unique<Cancellation>(Cancellation::create(clock).value());
    if (waitsBeforeCancel == 0) cancellation->cancel();
    loopClock = std::make_unique<CancellingClock>(*cancellation, waitsBeforeCancel);
    // The loop gets the recording clock instead of the fixture's clock, so its waits are counted
    // and the cancellation fires after the given number of them.
    Context cancellable{console, *loopClock, env, platform, systemProcessRunner(),
                        browser, interrupts, heap};
    return workerStartUntil(cancellable, words, *cancellation);
  }
  std::string bodyOf(const std::string& target) const {
    for (const auto& r : platform.requests()) {
      // Returns the first matching request, which is why tests that start more than once clear the
      // requests first.
      if (r.target == target) return r.body;
    }
    return "<no request to " + target + ">";
  }
  JSON offerBody() const {
    auto parsed = parseJSON(bodyOf("/v1/workers/w1/offers"));
    // Null on a missing or unparsable body, so the later contains check fails and prints it.
    return parsed ? *parsed : JSON();
  }

  std::unique_ptr<Cancellation> cancellation;
  std::unique_ptr<CancellingClock> loopClock;
};

TEST_F(WorkerStartTest, WithoutFlagsRegistersAndPublishesTheDefaultOffer) {
  scriptStart(platform);
  ASSERT_TRUE(start({}));
  // A start cancelled before its loop makes exactly these three calls and never leases a job.
  EXPECT_THAT(requestLines(platform.requests()),
              ElementsAre("POST /v1/workers/register", "POST /v1/workers/w1/offers",
                          "POST /v1/workers/w1/heartbeat"));
  const std::string version = build::version;
  EXPECT_EQ(bodyOf("/v1/workers/register"),
            R"({"accepting_jobs":true,"max_concurrency":1,"name":"local-worker",)"
            R"("status":"online","version":")" +
                version + R"("})");
  EXPECT_EQ(
      bodyOf("/v1/workers/w1/offers"),
      std::string(R"({"accepting_jobs":true,"command":"","endpoint":")") + build::localModelURL +
          R"(","kind":"openai_chat","max_concurrency":1,"model":"local/local-worker",)"
          R"("name":"local-worker","pricing":{"credits_per_second":0,"unit":"compute_second"},)"
          R"("public_id":"local/local-worker","visibility":"private"})");
  // Cancelled from the start: straight to the offline heartbeat.
  EXPECT_EQ(bodyOf("/v1/workers/w1/heartbeat"),
            R"({"accepting_jobs":false,"status":"offline","version":")" + version + R"("})");
  // The printed lines come from the scripted replies, which is why the offer reads local/x while
  // the posted body says local/local-worker.
  EXPECT_EQ(out(), "worker w1 online\noffer local/x (openai_chat) private\n");
  EXPECT_EQ(err(), "");
}

struct FlagCase {
  Words words;
  const char* member;
  JSON expected;
};

// Names go through workerSlug to form the default model, and a trimmed --public-id overrides it.
// http_json offers carry an empty model and public id. A command is trimmed, and an unknown kind
// is passed through as given.
TEST_F(WorkerStartTest, FlagsShapeTheOffer) {
  // Each case sets flags and names one member of the posted offer by JSON pointer. For example, 3
  // credits per minute becomes 3 / 60 = 0.05 per second, and a per-second price beats a per-minute
  // one. Negative, infinite and NaN prices become 0. A concurrency of 0 or a non-number falls back
  // to 1, while " 4 " is trimmed to 4.
  const FlagCase cases[] = {
      {{"--credits-per-minute", "3"}, "/pricing/credits_per_second", 0.05},
      {{"--credits-per-second", "0.1", "--credits-per-minute", "60"},
       "/pricing/credits_per_second",
       0.1},
      {{"--credits-per-second", "-1"}, "/pricing/credits_per_second", 0},
      {{"--credits-per-second", "inf", "--credits-per-minute", "nan"},
       "/pricing/credits_per_second",
       0},
      {{"--credits-per-second=+2"}, "/pricing/credits_per_second", 2},
      {{"--max-concurrency", "0"}, "/max_concurrency", 1},
      {{"--max-concurrency", "word"}, "/max_concurrency", 1},
      {{"--max-concurrency", " 4 "}, "/max_concurrency", 4},
      {{"--public"}, "/visibility", "public"},
      {{"--name", "My GPU/Box #1"}, "/model", "local/my-gpu-box-1"},
      {{"--name", "My GPU/Box #1"}, "/name", "My GPU/Box #1"},
      {{"--public-id", " pub/x "}, "/model", "pub/x"},
      {{"--public-id", "pub/x"}, "/public_id", "pub/x"},
      {{"--model", "m", "--public-id", "p"}, "/public_id", "p"},
      {{"--model", "m", "--upstream-model", "u"}, "/model", "m"},
      {{"--kind", "http_json", "--endpoint", "http://127.0.0.1:9/x"}, "/model", ""},
      {{"--kind", "http_json", "--endpoint", "http://127.0.0.1:9/x"}, "/public_id", ""},
      {{"--kind", "http_json", "--endpoint", "http://127.0.0.1:9/x"},
       "/endpoint",
       "http://127.0.0.1:9/x"},
      {{"--kind", "command", "--command", " cat "}, "/command", "cat"},
      {{"--kind", "command", "--command", "cat"}, "/endpoint", ""},
      {{"--kind", "weird", "--endpoint", "http://127.0.0.1:9/"}, "/kind", "weird"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words) + " " + c.member);
    platform.clearRequests();
    scriptStart(platform);
    // The loop is cancelled from the start, so only the published offer body matters.
    ASSERT_TRUE(start(c.words));
    JSON body = offerBody();
    JSON::json_pointer at(c.member);
    ASSERT_TRUE(body.contains(at)) << body.dump();
    EXPECT_EQ(body[at], c.expected);
  }
}

TEST_F(WorkerStartTest, MissingEndpointOrCommandFailsBeforeAnyRequest) {
  // Checked before any request is sent: every kind but command needs an endpoint, even an unknown
  // kind, and command needs a command that is not blank after trimming.
  const std::pair<Words, const char*> cases[] = {
      {{"--kind", "http_json"}, "--endpoint is required for http_json workers"},
      {{"--kind", "weird", "--command", "cat"}, "--endpoint is required for weird workers"},
      {{"--kind", "command", "--endpoint", "http://127.0.0.1:9/"},
       "--command is required for command workers"},
      {{"--kind", "command", "--command", "  "}, "--command is required for command workers"},
  };
  for (const auto& [words, message] : cases) {
    Status status = start(words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), message);
  }
  // Validation failures never reach the platform.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(WorkerStartTest, RegistrationOrPublishingFailuresEndTheStart) {
  // Two replies are consumed in turn by the two starts below: first the 500, whose body is trimmed
  // to "down", then a 200 whose JSON has no data member.
  platform.on("POST", "/v1/workers/register", {FakeReply(500, " down\n"), FakeReply(200, "{}")});
  Status failed = start({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "request failed with status 500: down");
  Status noData = start({});
  ASSERT_FALSE(noData);
  EXPECT_EQ(noData.error().message(), "response did not include data");

  platform.clearRequests();
  // Registration now succeeds, so the failure moves to publishing.
  platform.on("POST", "/v1/workers/register", FakeReply(200, workertest::workerReply));
  platform.on("POST", "/v1/workers/w1/offers", FakeReply(409, "taken"));
  Status unpublished = start({});
  ASSERT_FALSE(unpublished);
  EXPECT_EQ(unpublished.error().message(), "request failed with status 409: taken");
  // The registered worker stays registered: no offline heartbeat.
  EXPECT_THAT(requestLines(platform.requests()),
              ElementsAre("POST /v1/workers/register", "POST /v1/workers/w1/offers"));
  EXPECT_EQ(out(), "");
}

TEST_F(WorkerStartTest, JSONReportHoldsBothRecordsWithEveryMember) {
  scriptStart(platform);
  ASSERT_TRUE(start({"--json"}));
  // The JSON report prints members in a fixed order, not sorted, and keeps empty strings, zeros
  // and nulls. Its values come from the scripted replies, not from what was sent.
  EXPECT_EQ(out(), R"({
  "offer": {
    "id": "off_1",
    "worker_id": "w1",
    "kind": "openai_chat",
    "name": "",
    "public_id": "local/x",
    "model": "",
    "endpoint": "",
    "command": "",
    "visibility": "private",
    "status": "active",
    "accepting_jobs": false,
    "max_concurrency": 0,
    "pricing": null
  },
  "worker": {
    "id": "w1",
    "name": "local-worker",
    "status": "online",
    "accepting_jobs": true,
    "max_concurrency": 1,
    "current_concurrency": 0,
    "queue_depth": 0,
    "version": "0.1.34",
    "metadata": null
  }
}
)");
}

TEST_F(WorkerStartTest, PollsAtTheIntervalAndTwoSecondsWhenItIsNotAboveZero) {
  // An absent, zero or negative --interval falls back to 2 s; 250ms is kept.
  const std::pair<Words, Duration> cases[] = {{{}, 2s},
                                              {{"--interval", "0s"}, 2s},
                                              {{"--interval", "-1s"}, 2s},
                                              {{"--interval", "250ms"}, 250ms}};
  for (const auto& [words, interval] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    platform.clearRequests();
    scriptStart(platform);
    // An empty lease body counts as no job, so each pass of the loop just waits.
    platform.on("POST", "/v1/workers/w1/jobs/lease", FakeReply(200, ""));
    // Two waits before the cancel give two recorded waits, both at the interval.
    ASSERT_TRUE(start(words, 2));
    EXPECT_THAT(loopClock->waits(), ElementsAre(interval, interval));
  }
  EXPECT_EQ(err(), "");  // an empty lease reply is no job and no message
}

class WorkerGroupTest : public testing::CommandTest {};

TEST_F(WorkerGroupTest, GroupsPrintTheirHelpAndNameAnUnknownWord) {
  ASSERT_TRUE(worker(ctx, {}));
  EXPECT_THAT(out(), ::testing::StartsWith("orvanta worker\nShare local compute as Orvanta worker "
                                           "offers.\n\nUsage:\n  orvanta worker "
                                           "<start|offers|invoke|list>\n\nCommands:\n  start"));
  // Subcommand words are matched case-sensitively, and a flag placed before the subcommand is read
  // as the command word.
  const std::pair<Status, const char*> cases[] = {
      {worker(ctx, Words{"Start"}), "unknown worker command \"Start\""},
      {worker(ctx, Words{"--json", "list"}), "unknown worker command \"--json\""},
      {workerOffersGroup(ctx, Words{"show"}), "unknown worker-offers command \"show\""},
  };
  for (const auto& [status, message] : cases) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), message);
  }
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST(WorkerSlug, KeepsLowerCaseLettersDigitsDotsUnderscoresAndHyphens) {
  // As the cases show, each space and slash becomes one hyphen, and '#' and the two non-ASCII
  // bytes are dropped. Letters are lowered, hyphens at either end are trimmed, and a name left
  // empty becomes "worker".
  const std::pair<const char*, const char*> cases[] = {
      {"My GPU/Box #1", "my-gpu-box-1"},
      {"  local-worker ", "local-worker"},
      {"###", "worker"},
      {"", "worker"},
      {"a//b", "a--b"},
      {"a/ b", "a--b"},
      {"--Zed_v1.2--", "zed_v1.2"},
      {"caf\xc3\xa9 bar", "caf-bar"},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(workerSlug(name), slug) << name;
}

TEST(WorkerFlags, NumbersThatDoNotParseOrFitFallBack) {
  // Flag values come in pairs; each parse looks its flag up by name and falls back when the value
  // is missing or not accepted.
  const Words words = {"--n", " 12 ",   "--zero", "0",       "--neg",
                       "-3",  "--word", "x",      "--big",   "99999999999999999999",
                       "--f", "0.25",   "--nan",  "NaN",     "--exp",
                       "1e3", "--plus", "+7",     "--signs", "+-7"};
  // Integers are trimmed and must be above zero and fit the type; "+7" reads as 7, while 0, -3, a
  // word, a 20-digit number and 0.25 all give the fallback.
  EXPECT_EQ(parseIntCLIFlag(words, "--n", 1), 12);
  EXPECT_EQ(parseIntCLIFlag(words, "--zero", 1), 1);
  EXPECT_EQ(parseIntCLIFlag(words, "--neg", 1), 1);
  EXPECT_EQ(parseIntCLIFlag(words, "--word", 5), 5);
  EXPECT_EQ(parseIntCLIFlag(words, "--big", 1), 1);
  EXPECT_EQ(parseIntCLIFlag(words, "--f", 1), 1);
  EXPECT_EQ(parseIntCLIFlag(words, "--plus", 1), 7);
  EXPECT_EQ(parseIntCLIFlag(words, "--missing", 3), 3);
  // Floats accept zero and exponents (1e3 is 1000) but not negatives or NaN; "+-7" yields 0, which
  // is also the fallback passed.
  EXPECT_EQ(parseFloatCLIFlag(words, "--f", 0), 0.25);
  EXPECT_EQ(parseFloatCLIFlag(words, "--zero", 9), 0);
  EXPECT_EQ(parseFloatCLIFlag(words, "--neg", 9), 9);
  EXPECT_EQ(parseFloatCLIFlag(words, "--nan", 9), 9);
  EXPECT_EQ(parseFloatCLIFlag(words, "--exp", 0), 1000);
  EXPECT_EQ(parseFloatCLIFlag(words, "--plus", 0), 7);
  EXPECT_EQ(parseFloatCLIFlag(words, "--signs", 0), 0);
  // Strings count as empty after trimming; the first non-empty one is returned trimmed, or "" when
  // there is none.
  EXPECT_EQ(firstNonEmptyCLIString({" ", "\t b \n", "c"}), "b");
  EXPECT_EQ(firstNonEmptyCLIString({" ", ""}), "");
}

TEST(WorkerTaskTimeout, ADurationAboveZeroElseTenMinutes) {
  const std::pair<const char*, Duration> cases[] = {
      {"5s", 5s}, {" 1m30s ", 90s}, {"soon", 10min}, {"0s", 10min}, {"-2s", 10min}, {"", 10min}};
  for (const auto& [text, timeout] : cases) {
    Environment env;
    env.set("TARVEL_WORKER_TASK_TIMEOUT", text);
    EXPECT_EQ(workerTaskTimeout(env), timeout) << text;
  }
  // An unset variable also means ten minutes.
  EXPECT_EQ(workerTaskTimeout(Environment()), 10min);
}

}  // namespace
}  // namespace orvanta::cli
