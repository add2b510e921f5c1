/*
 * Tests the run command against the fake platform of the command fixture. Each test registers
 * replies for a method and path, runs the command, and checks the recorded requests, the printed
 * text or the error. searchReply builds service search bodies so that candidate filtering can be
 * fed hits of any shape. The tests cover references that need no search, malformed references and
 * inputs, the invoke body, the search query, short-reference resolution and its failures, and
 * reply formatting.
 */
#include "internal/cli/apps/run.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// This is the smallest completed reply; it prints "Command completed.".
constexpr const char* invoked = R"({"data":{"status":"completed"}})";

// A search reply with one hit per (id, operations) pair.
std::string searchReply(const std::vector<std::pair<std::string, std::vector<std::string>>>& hits) {
  std::string body = R"({"data":[)";
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (i > 0) body += ",";
    body += R"({"id":")" + hits[i].first + R"(","score":1,"matched_operations":[)";
    for (std::size_t j = 0; j < hits[i].second.size(); ++j) {
      if (j > 0) body += ",";
      body += "\"" + hits[i].second[j] + "\"";
    }
    body += "]}";
  }
  return body + "]}";
}

class RunTest : public testing::CommandTest {
 protected:
  // Returns "" when the command succeeds, after the expectation has already recorded the failure.
  std::string fail(const Words& words) {
    Status status = cli::runCommand(ctx, words);
    EXPECT_FALSE(status) << ::testing::PrintToString(words);
    return status ? "" : status.error().message();
  }

  void searchAnswers(const std::string& ref, const std::string& reply) {
    platform.on("GET", runSearchPath(ref), FakeReply(200, reply));
  }

  // Gives each recorded request as "METHOD target", in the order they were sent.
  std::vector<std::string> targets() const {
    std::vector<std::string> found;
    for (const auto& request : platform.requests()) {
      found.push_back(request.method + " " + request.target);
    }
    return found;
  }
};

TEST_F(RunTest, ReferencesWithoutSearch) {
  const std::pair<Words, const char*> cases[] = {
      {{"app:app_123.notes.create"}, "/v1/app-commands/app_123/notes.create/invoke"},
      {{" app: a1 . x.y "}, "/v1/app-commands/a1/x.y/invoke"},
      {{"create", "--app", "app_9"}, "/v1/app-commands/app_9/create/invoke"},
      {{"app:a.b", "--app= z "}, "/v1/app-commands/z/app:a.b/invoke"},
      {{"app:a/b.c d"}, "/v1/app-commands/a%2Fb/c%20d/invoke"},
  };
  for (const auto& [words, target] : cases) {
    // Each case gets a fresh context, so the request count and the output start empty every time.
    testing::TestContext test;
    test.platform.on("POST", target, FakeReply(200, invoked));
    ASSERT_TRUE(cli::runCommand(test.ctx, words)) << ::testing::PrintToString(words);
    ASSERT_EQ(test.platform.requestCount(), 1u) << target;
    EXPECT_EQ(test.platform.requests()[0].target, target);
    EXPECT_EQ(test.out(), "Command completed.\n");
  }
}

TEST_F(RunTest, MalformedReferencesAndInputsSendNothing) {
  const char* canonical = "canonical command ref must be app:<app-id>.<command-id>";
  const std::pair<Words, std::string> cases[] = {
      {{}, "command ref is required"},
      {{"--json", "--input", "{}"}, "command ref is required"},
      {{"app:app_123"}, canonical},
      {{"app:.x"}, canonical},
      {{"app:a. "}, canonical},
      {{"app:x.y", "--input", "[1]"}, "--input must be a JSON object"},
      {{"app:x", "--input", "[1]"}, canonical},
      {{"notes.create", "--input", "{"}, "--input must be a JSON object"},
      {{"..", "--app", "a"}, "invalid command id \"..\""},
  };
  for (const auto& [words, error] : cases) EXPECT_EQ(fail(words), error);
  // The count is checked after all the cases, so none of them reached the network, including the
  // short reference with broken input.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(RunTest, InvokeBody) {
  platform.on("POST", "/v1/app-commands/a/c/invoke", FakeReply(200, invoked));
  const std::pair<Words, const char*> cases[] = {
      {{"app:a.c"}, R"({"input":{}})"},
      {{"app:a.c", "--open", "--input", R"( {"text":"<hi>","a":1} )"},
       R"({"input":{"a":1,"text":"\u003chi\u003e"},"open":true})"},
      {{"--input", "null", "app:a.c"}, R"({"input":null})"},
      {{"app:a.c", "--open=true"}, R"({"input":{}})"},
  };
  for (const auto& [words, body] : cases) {
    platform.clearRequests();
    ASSERT_TRUE(cli::runCommand(ctx, words)) << ::testing::PrintToString(words);
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, body);
    // Every invoke request must carry an idempotency key.
    EXPECT_TRUE(requests[0].hasHeader("idempotency-key"));
  }
}

TEST_F(RunTest, SearchQueryOfAShortReference) {
  EXPECT_EQ(runSearchPath("create"), "/v1/services/search?limit=20&q=create");
  // Spaces become "+", and "&" and "=" are escaped so that they stay inside q.
  EXPECT_EQ(runSearchPath("notes create&x=1"),
            "/v1/services/search?limit=20&q=notes+create%26x%3D1");
}

TEST_F(RunTest, ShortReferenceResolvesToTheOneMatchingCommand) {
  // Tracing "create": app:a lists notes.create twice, which counts once. Neither app:b operation
  // ends in ".create". The svc:web hit is skipped even though its operation matches. That leaves
  // exactly one candidate.
  searchAnswers("create", searchReply({{"app:a", {"app:a.notes.create", "app:a.notes.create"}},
                                       {"app:b", {"app:b.notecreate", "app:b.create.draft"}},
                                       {"svc:web", {"app:c.create"}}}));
  platform.on("POST", "/v1/app-commands/a/notes.create/invoke", FakeReply(200, invoked));
  ASSERT_TRUE(cli::runCommand(ctx, Words{"--input", "{}", "create"}));
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /v1/services/search?limit=20&q=create",
                                                 "POST /v1/app-commands/a/notes.create/invoke"}));
}

TEST_F(RunTest, ShortReferenceFailures) {
  searchAnswers("none", searchReply({{"app:a", {"app:a.other"}}, {"svc:x", {"app:x.none"}}}));
  EXPECT_EQ(fail({"none"}),
            "command \"none\" not found; use `orvanta search \"none\"` to discover commands");

  // app:a.notes.create appears under both hits but counts once, so two candidates remain and the
  // reply is ambiguous.
  searchAnswers("create", searchReply({{"app:a", {"app:a.notes.create"}},
                                       {"app:b", {"app:b.create", "app:a.notes.create"}}}));
  EXPECT_EQ(fail({"create"}),
            "command \"create\" is ambiguous. Use a canonical ref:\n"
            "  orvanta run app:a.notes.create --input '{}'\n"
            "  orvanta run app:b.create --input '{}'");

  // Operations holding ";" or "$(" are printed single-quoted, so pasting the line passes them as
  // one word.
  searchAnswers("x", searchReply({{"app:a", {"app:a;rm -rf ~.x", "app:a.$(id).x"}}}));
  EXPECT_EQ(fail({"x"}),
            "command \"x\" is ambiguous. Use a canonical ref:\n"
            "  orvanta run 'app:a;rm -rf ~.x' --input '{}'\n"
            "  orvanta run 'app:a.$(id).x' --input '{}'");

  // "app:.y" ends with ".y", but its app id is empty.
  searchAnswers("y", searchReply({{"app:", {"app:.y"}}}));
  EXPECT_EQ(fail({"y"}), "resolved command ref is invalid");

  searchAnswers("bad", R"({"data":[{"id":"app:a","matched_operations":"app:a.bad"}]})");
  EXPECT_EQ(fail({"bad"}), "failed to parse service search response");

  // A null data member means no hits, which is reported as not found.
  searchAnswers("empty", R"({"data":null})");
  EXPECT_EQ(fail({"empty"}),
            "command \"empty\" not found; use `orvanta search \"empty\"` to discover commands");

  platform.on("GET", runSearchPath("down"), FakeReply(503, "busy"));
  EXPECT_EQ(fail({"down"}), "request failed with status 503: busy");
  // Only search requests were sent; no failure went on to an invoke.
  for (const auto& request : platform.requests()) EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(out(), "");
}

TEST_F(RunTest, RepliesPrintAsTextRawOrReindented) {
  // The reply has no status, so it is printed whole and reindented with two-space steps.
  platform.on("POST", "/v1/app-commands/a/c/invoke",
              FakeReply(200, R"({"data":{"output":{"n":1}}})"));
  ASSERT_TRUE(cli::runCommand(ctx, Words{"app:a.c"}));
  EXPECT_EQ(out(), "{\n  \"data\": {\n    \"output\": {\n      \"n\": 1\n    }\n  }\n}\n");

  testing::TestContext json;
  json.platform.on("POST", "/v1/app-commands/a/c/invoke", FakeReply(200, invoked));
  ASSERT_TRUE(cli::runCommand(json.ctx, Words{"app:a.c", "--json"}));
  EXPECT_EQ(json.out(), std::string(invoked) + "\n");
}

TEST(FormatRunResponseTest, Table) {
  // A URL is trimmed. A handoff reply ignores open_url. An output list yields nothing, as does any
  // reply without a status.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"data":{"status":"completed","open_url":" https://app/x "}})",
       "Command completed.\n  open_url: https://app/x"},
      {R"({"data":{"status":"completed","output":{"z":[1,{"b":null}],"a":"<"}}})",
       "Command completed.\n{\n  \"a\": \"\\u003c\",\n  \"z\": [\n    1,\n    {\n      \"b\": "
       "null\n    }\n  ]\n}"},
      {R"({"data":{"status":"needs_handoff","handoff_url":"https://h","invocation_id":"inv_1","open_url":"u"}})",
       "Command needs human input.\n  handoff_url: https://h\n  invocation_id: inv_1"},
      {R"({"data":{"status":"queued","output":{"a":1}}})", "  status: queued"},
      {R"({"data":{"status":"Completed"}})", "  status: Completed"},
      {R"({"data":{"output":{"a":1}}})", std::nullopt},
      {R"({"data":{}})", std::nullopt},
      {R"({"data":{"status":"completed","output":[1]}})", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(formatRunResponse(body), text) << body;
}

TEST(UniqueStringsTest, TrimsDropsEmptiesAndLaterDuplicates) {
  // " b " and "b" are the same item, "a " after "a" is dropped, and blank items vanish.
  EXPECT_EQ(uniqueStrings({" b ", "a", "", "  ", "b", "a ", "c"}),
            (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_TRUE(uniqueStrings({}).empty());
}

}  // namespace
}  // namespace orvanta::cli
