/*
 * Drives the worker-offer commands against the fixture's fake platform and checks the exact
 * requests they send and what they print. Listing runs through workerOffersGroup, or through
 * worker with "offers". Invoking runs through workerOfferInvoke directly, or through worker with
 * "invoke". Case tables clear the recorded requests before each case, so onlyRequest sees just
 * that case's request. out() keeps every call's console output across a whole test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "internal/cli/agents/worker.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;

constexpr const char* usageText =
    "usage: orvanta worker-offers invoke <offer-id> --input '{...}' [--no-wait] [--timeout 120s] "
    "[--json]";

// Puts the subcommand word in front, so one case table can run as "list ..." or "invoke ...".
Words after(const char* word, const Words& rest) {
  Words all{word};
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

class WorkerOffersTest : public testing::CommandTest {
 protected:
  // The one request the words made, as "METHOD target body".
  std::string onlyRequest() const {
    auto requests = platform.requests();
    // Anything other than exactly one request reports the count instead. A missing or extra
    // request then shows up in the failed comparison rather than indexing out of range.
    if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
    return requests[0].method + " " + requests[0].target + " " + requests[0].body;
  }
};

TEST_F(WorkerOffersTest, ListingQueriesHoldOnlyTheGivenFlagsInKeyOrder) {
  platform.on("GET", "/v1/worker-offers*", FakeReply(200, R"({"data":[]})"));
  // Query keys come out in the map's key order, kind before visibility, whatever order the flags
  // were given in. A --kind that is blank after trimming is dropped. The --flag=value form works.
  // Values are form-encoded, so "a b&c" becomes "a+b%26c". The trailing space in each expectation
  // is the empty GET body.
  const std::pair<Words, const char*> cases[] = {
      {{}, "/v1/worker-offers"},
      {{"--visibility", "public", "--kind", "openai_chat"},
       "/v1/worker-offers?kind=openai_chat&visibility=public"},
      {{"--kind", " ", "--visibility=private"}, "/v1/worker-offers?visibility=private"},
      {{"--kind", "a b&c"}, "/v1/worker-offers?kind=a+b%26c"},
  };
  for (const auto& [words, target] : cases) {
    platform.clearRequests();
    ASSERT_TRUE(workerOffersGroup(ctx, after("list", words)));
    EXPECT_EQ(onlyRequest(), std::string("GET ") + target + " ");
  }
  // "worker offers" is the same command.
  platform.clearRequests();
  ASSERT_TRUE(worker(ctx, Words{"offers", "--kind", "command"}));
  EXPECT_EQ(onlyRequest(), "GET /v1/worker-offers?kind=command ");
}

TEST_F(WorkerOffersTest, OffersAreListedOnePerLine) {
  // The first offer's padded public id prints trimmed in place of its id. The second offer has no
  // public id and falls back to "off_2". The second reply, an empty list, gives the no-offers
  // line.
  platform.on("GET", "/v1/worker-offers",
              {FakeReply(200, R"({"data":[{"id":"off_1","public_id":" local/llama ","kind":)"
                              R"("openai_chat","status":"active","visibility":"public","name":)"
                              R"("My GPU"},{"id":"off_2","kind":"command","status":"paused",)"
                              R"("visibility":"private","name":"box"}]})"),
               FakeReply(200, R"({"data":[]})")});
  ASSERT_TRUE(workerOffersGroup(ctx, Words{"list"}));
  ASSERT_TRUE(workerOffersGroup(ctx, Words{"list"}));
  EXPECT_EQ(out(),
            "local/llama\topenai_chat\tactive\tpublic\tMy GPU\n"
            "off_2\tcommand\tpaused\tprivate\tbox\n"
            "No worker offers found\n");
}

TEST_F(WorkerOffersTest, AReplyThatIsNoListOfOffersIsTheError) {
  // Data that is an object rather than a list, an offer whose id is a number, and null data each
  // fail to decode. The handler is replaced for each case. Failing calls print nothing, so out()
  // ends up holding only the three --json echoes.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{"id":"off_1"}})", "json: cannot decode response data"},
      {R"({"data":[{"id":7}]})", "json: cannot decode response data"},
      {R"({"data":null})", "response did not include data"},
  };
  for (const auto& [body, message] : cases) {
    platform.on("GET", "/v1/worker-offers", FakeReply(200, body));
    Status status = workerOffersGroup(ctx, Words{"list"});
    ASSERT_FALSE(status) << body;
    EXPECT_EQ(status.error().message(), message);
    // With --json the reply is printed as it came.
    ASSERT_TRUE(workerOffersGroup(ctx, Words{"list", "--json"}));
  }
  EXPECT_EQ(out(), R"({"data":{"id":"off_1"}})"
                   "\n"
                   R"({"data":[{"id":7}]})"
                   "\n"
                   R"({"data":null})"
                   "\n");
}

TEST_F(WorkerOffersTest, TheOfferIDIsTheFirstWordThatIsNoFlagOrValue) {
  platform.on("POST", "/v1/worker-offers/*", FakeReply(200, R"({"data":{}})"));
  // A flag's value is never taken as the id: "false" after --wait and "120s" after --timeout are
  // consumed. --json, --no-wait, "-x", "--verbose" and an empty word are skipped. The id is
  // trimmed, as " o2 " shows. An empty expected id means the usage error and no request at all.
  const std::pair<Words, const char*> cases[] = {
      {{"--input", "{}", "offer_1"}, "offer_1"},
      {{"offer_1", "--input", "{}"}, "offer_1"},
      {{"--json", "--no-wait", "--wait", "false", " o2 "}, "o2"},
      {{"--input={}", "--timeout=5s", "o3"}, "o3"},
      {{"-x", "o4"}, "o4"},
      {{"", "--verbose", "o5"}, "o5"},
      {{"--timeout", "120s"}, ""},
      {{"--input"}, ""},
      {{}, ""},
  };
  for (const auto& [words, id] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    EXPECT_EQ(workerOfferFirstPositionalArg(words), id);
    platform.clearRequests();
    Status status = workerOfferInvoke(ctx, words);
    // An empty expected id: the command must stop before it sends any request.
    if (*id == '\0') {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), usageText);
      EXPECT_EQ(platform.requestCount(), 0u);
    } else {
      EXPECT_TRUE(status);
      ASSERT_EQ(platform.requestCount(), 1u);
      EXPECT_EQ(platform.requests()[0].target, "/v1/worker-offers/" + std::string(id) + "/invoke");
    }
  }
}

TEST_F(WorkerOffersTest, TheInvokeBodyHoldsInputTimeoutAndWait) {
  platform.on("POST", "/v1/worker-offers/*", FakeReply(200, R"({"data":{}})"));
  const std::pair<Words, const char*> cases[] = {
      {{"o"}, R"({"input":{},"wait":true})"},
      {{"o", "--input", R"({"b":1,"a":"<&>"})"},
       R"({"input":{"a":"\u003c\u0026\u003e","b":1},"wait":true})"},
      {{"o", "--input", " null "}, R"({"input":null,"wait":true})"},
      {{"o", "--timeout", "90"}, R"({"input":{},"timeout_seconds":90,"wait":true})"},
      {{"o", "--timeout", "1m30s"}, R"({"input":{},"timeout_seconds":90,"wait":true})"},
      {{"o", "--timeout", "1.5"}, R"({"input":{},"timeout_seconds":1.5,"wait":true})"},
      {{"o", "--timeout", "0"}, R"({"input":{},"wait":true})"},
      {{"o", "--timeout", "-5"}, R"({"input":{},"wait":true})"},
      {{"o", "--timeout", "soon"}, R"({"input":{},"wait":true})"},
      {{"o", "--timeout", "inf"}, R"({"input":{},"wait":true})"},
      {{"o", "--timeout", "NaN"}, R"({"input":{},"wait":true})"},
      {{"o", "--timeout", "1e400"}, R"({"input":{},"wait":true})"},
      {{"o", "--wait", "FALSE"}, R"({"input":{},"wait":false})"},
      {{"o", "--wait=false"}, R"({"input":{},"wait":false})"},
      {{"o", "--no-wait"}, R"({"input":{},"wait":false})"},
      {{"o", "--wait", "no"}, R"({"input":{},"wait":true})"},
  };
  for (const auto& [words, body] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    platform.clearRequests();
    ASSERT_TRUE(workerOfferInvoke(ctx, words));
    EXPECT_EQ(onlyRequest(), std::string("POST /v1/worker-offers/o/invoke ") + body);
  }
}

TEST_F(WorkerOffersTest, AnInputThatIsNoObjectFailsBeforeAnyRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {"[1]", "--input must be a JSON object: the value is an array"},
      {"\"text\"", "--input must be a JSON object: the value is a string"},
  };
  for (const auto& [input, message] : cases) {
    Status status = workerOfferInvoke(ctx, Words{"o", "--input", input});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), message);
  }
  // Unparsable input gives the wrapped parse error after the same prefix; the parse message itself
  // is not pinned.
  Status broken = workerOfferInvoke(ctx, Words{"o", "--input", "{"});
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().message(), ::testing::StartsWith("--input must be a JSON object: "));
  // None of the three failures reached the platform.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(WorkerOffersTest, AWaitedInvocationOutlastsItsTimeout) {
  platform.on("POST", "/v1/worker-offers/*", FakeReply(200, R"({"data":{}})"));
  // The request time-out variable sets the default, which a call without --timeout keeps.
  env.set("TARVEL_REQUEST_TIMEOUT", "45s");
  // Worked numbers: 90 gives 90 + 30 = 120 s, and 2m gives 120 + 30 = 150 s. An infinite value
  // counts as not given and keeps 45 s. 1e300 is capped to 1e9 seconds before the 30-second margin
  // is added.
  const std::pair<Words, Duration> cases[] = {
      {{"o"}, 45s},
      {{"o", "--timeout", "90"}, 120s},
      {{"o", "--timeout", "2m"}, 150s},
      {{"o", "--timeout", "inf"}, 45s},
      {{"o", "--timeout", "1e300"},
       std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1e9 + 30))},
  };
  for (const auto& [words, timeout] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    ASSERT_TRUE(worker(ctx, after("invoke", words)));
    EXPECT_EQ(platform.timeouts().back(), timeout);
  }
}

TEST_F(WorkerOffersTest, TheOfferIDIsEscapedAsOnePathSegment) {
  platform.on("POST", "/v1/worker-offers/*", FakeReply(200, R"({"data":{}})"));
  // The slash and the space are percent-escaped, so the id stays one path segment.
  ASSERT_TRUE(workerOfferInvoke(ctx, Words{"team/offer 1"}));
  EXPECT_EQ(platform.requests().at(0).target, "/v1/worker-offers/team%2Foffer%201/invoke");
}

TEST_F(WorkerOffersTest, InvokeRepliesPrintAsTextRawOrReindented) {
  // The first reply prints as queued text, with no worker line since it has no worker_id. The
  // second prints raw because of --json. The third has list data that neither form recognises, so
  // it falls back to reindented JSON.
  const std::string queued =
      R"({"data":{"id":"job_1","status":"queued","offer_id":"o","lease_until":"soon"}})";
  platform.on("POST", "/v1/worker-offers/o/invoke",
              {FakeReply(200, queued), FakeReply(200, queued), FakeReply(200, R"({"data":[1]})")});
  ASSERT_TRUE(workerOfferInvoke(ctx, Words{"o"}));
  ASSERT_TRUE(workerOfferInvoke(ctx, Words{"o", "--json"}));
  ASSERT_TRUE(workerOfferInvoke(ctx, Words{"o"}));
  EXPECT_EQ(out(), "Worker job job_1 queued\n  offer: o\n  lease_until: soon\n" + queued +
                       "\n{\n  \"data\": [\n    1\n  ]\n}\n");
}

TEST_F(WorkerOffersTest, WorkersAreListedRawOrReindented) {
  platform.on("GET", "/v1/workers", FakeReply(200, R"({"data":[{"id":"w1"}]})"));
  // With --json the reply is echoed as it came; without it the same reply is reindented by two
  // spaces.
  ASSERT_TRUE(worker(ctx, Words{"list", "--json"}));
  ASSERT_TRUE(worker(ctx, Words{"list"}));
  EXPECT_EQ(out(), R"({"data":[{"id":"w1"}]})"
                   "\n{\n  \"data\": [\n    {\n      \"id\": \"w1\"\n    }\n  ]\n}\n");
}

TEST(WorkerInvokeFlags, TakesValueFlagsAreInputTimeoutAndWait) {
  // The --name=value forms count as value flags, even with an empty value. Near-miss spellings, a
  // single dash, a bare word and flags that take no value do not.
  for (const char* word : {"--input", "--timeout", "--wait", "--input=", "--wait=x"}) {
    EXPECT_TRUE(workerOfferInvokeTakesValueFlag(word)) << word;
  }
  for (const char* word : {"--inputs", "--json", "--no-wait", "-input", "input"}) {
    EXPECT_FALSE(workerOfferInvokeTakesValueFlag(word)) << word;
  }
  // A padded duration still parses: 250 ms is 0.25 seconds.
  EXPECT_EQ(workerInvokeTimeoutSeconds(Words{"--timeout", " 250ms "}), 0.25);
}

}  // namespace
}  // namespace orvanta::cli
