/*
 * Runs search and servicesShow against the CommandTest fixture's fake platform and checks the GET
 * target each set of words produces. The cases cover the argument errors raised before any
 * request, the help shown for no words, and JSON output passed through unchanged. They also cover
 * request errors passed up with nothing printed, and how positionalArgs and positionalQuery pick
 * words out of a mix of flags.
 */
#include "internal/cli/services/search.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// Adds targetOf, which reduces one command run to the target of the request it sent.
class SearchTest : public testing::CommandTest {
 protected:
  // The raw target of the one request the words sent.
  std::string targetOf(Status (*handler)(Context&, Args), const Words& words) {
    // Clearing first makes each case see only its own request.
    platform.clearRequests();
    Status status = handler(ctx, words);
    EXPECT_TRUE(status) << status.error().message();
    auto requests = platform.requests();
    // When the count is not one, a "requests: N" string is returned in place of the target, so the
    // failing comparison shows the count.
    if (requests.size() != 1) return "requests: " + std::to_string(requests.size());
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].body, "");
    return requests[0].target;
  }
};

// Query keys come out in sorted order, and blanks become "+". UTF-8 and reserved characters are
// percent-escaped. Both "--flag value" and "--flag=value" forms are read. Values are trimmed, and
// "--limit ten" is sent without checking it is a number. Unknown flags and "--json" are dropped,
// and a blank value leaves its key out.
TEST_F(SearchTest, QueryStringHasSortedKeysAndEscapedValues) {
  platform.on("GET", "/v1/services/search*", FakeReply(200, R"({"data":[]})"));
  const std::pair<Words, const char*> cases[] = {
      {{"web", "research"}, "/v1/services/search?q=web+research"},
      {{"web", "research", "--limit", "5"}, "/v1/services/search?limit=5&q=web+research"},
      {{"上传", "agent"}, "/v1/services/search?q=%E4%B8%8A%E4%BC%A0+agent"},
      {{"--category", "ai-models"}, "/v1/services/search?category=ai-models"},
      {{"--service-id=svc:1"}, "/v1/services/search?service_id=svc%3A1"},
      {{" x ", "--service-id", "s", "--scope", "owned", "--category", "c", "--limit", "ten"},
       "/v1/services/search?category=c&limit=ten&q=x&scope=owned&service_id=s"},
      {{"-v", "web", "--fast"}, "/v1/services/search?q=web"},
      {{"a&b=c", "--json"}, "/v1/services/search?q=a%26b%3Dc"},
      {{"web", "--limit", " "}, "/v1/services/search?q=web"},
  };
  for (const auto& [words, target] : cases) {
    EXPECT_EQ(targetOf(search, words), target) << ::testing::PrintToString(words);
  }
}

// Flags alone, or blank values, give the error before any request is made and with nothing
// printed.
TEST_F(SearchTest, NeedsAQueryAServiceIDOrACategory) {
  for (const Words& words : {Words{"--scope", "owned"}, Words{"--limit", "5"}, Words{"--json"},
                             Words{"-x", " "}, Words{"--service-id", " "}}) {
    Status status = search(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "search query, --service-id, or --category is required");
  }
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// No words at all prints the command's help instead of failing, for both search and show, and
// sends nothing.
TEST_F(SearchTest, NoWordsPrintTheHelp) {
  ASSERT_TRUE(search(ctx, {}));
  EXPECT_TRUE(out().starts_with("orvanta search\nSearch Orvanta services.\n")) << out();
  ASSERT_TRUE(servicesShow(ctx, {}));
  EXPECT_NE(out().find("orvanta services show\nShow one service card and its operation refs.\n"),
            std::string::npos);
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(SearchTest, JSONPrintsTheReplyUnchanged) {
  const std::string reply = R"({"data":[{"id":"x","score":"not a number"}],  "extra":1})";
  platform.on("GET", "/v1/services/search?q=x", FakeReply(200, reply));
  ASSERT_TRUE(search(ctx, Words{"x", "--json"}));
  EXPECT_EQ(out(), reply + "\n");
}

// The 503 body " down \n" appears trimmed in the error message.
TEST_F(SearchTest, RequestErrorsPassThroughAndPrintNothing) {
  platform.on("GET", "/v1/services/search?q=x", FakeReply(503, " down \n"));
  Status status = search(ctx, Words{"x"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "request failed with status 503: down");
  EXPECT_EQ(out(), "");
}

// The id can come before or after the flags. ":", "/" and "?" are escaped inside the path segment,
// a blank scope adds no query, and a blank inside a scope becomes "+".
TEST_F(SearchTest, ShowTargets) {
  platform.on("GET", "/v1/services/*", FakeReply(200, R"({"data":{"id":"x","name":"X"}})"));
  const std::pair<Words, const char*> cases[] = {
      {{"agent:agent_123", "--scope", "owned"}, "/v1/services/agent%3Aagent_123?scope=owned"},
      {{"--json", "web-intelligence"}, "/v1/services/web-intelligence"},
      {{"--scope", "a b", "x"}, "/v1/services/x?scope=a+b"},
      {{"a/b?c", "--scope", " "}, "/v1/services/a%2Fb%3Fc"},
  };
  for (const auto& [words, target] : cases) {
    EXPECT_EQ(targetOf(servicesShow, words), target) << ::testing::PrintToString(words);
  }
}

TEST_F(SearchTest, ShowNeedsAnID) {
  Status status = servicesShow(ctx, Words{"--json", "--scope", "owned"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "service id is required");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// The "bad" card has an empty id, so it is printed as re-indented JSON instead of as a card.
TEST_F(SearchTest, ShowPrintsTheCardOrTheReplyReindented) {
  platform.on("GET", "/v1/services/web",
              FakeReply(200, R"({"data":{"id":"web","name":"Web","category":"c"}})"));
  platform.on("GET", "/v1/services/bad", FakeReply(200, R"({"data":{"id":"","name":"Web"}})"));
  ASSERT_TRUE(servicesShow(ctx, Words{"web"}));
  ASSERT_TRUE(servicesShow(ctx, Words{"bad"}));
  EXPECT_EQ(out(),
            "Web\n  id: web\n  category: c\n"
            "{\n  \"data\": {\n    \"id\": \"\",\n    \"name\": \"Web\"\n  }\n}\n");
}

// "--limit" and "--value" take the following word, while "--unknown" does not, so "last" survives.
// "--scope=owned" is one word, and a trailing "--timeout" with no value is simply dropped.
TEST(PositionalWordsTest, SkipsFlagsAndTheirValues) {
  const Words words = {" web ",         "",          "--json",  "--limit", "5",         "-x",
                       "--scope=owned", "re search", "--value", "v",       "--unknown", "last",
                       "--timeout"};
  EXPECT_EQ(positionalArgs(words), (Words{"web", "re search", "last"}));
  EXPECT_EQ(positionalQuery(words), "web re search last");
  EXPECT_EQ(positionalQuery(Words{"--json"}), "");
}

}  // namespace
}  // namespace orvanta::cli
