/*
 * Runs the handoff dispatcher against the fixture's fake platform and checks the requests it
 * records and the text it prints. A parameterised suite pins the create body for each way of
 * choosing the target and for input sorting and escaping. Other tests check that usage and input
 * errors send nothing, the group help text, the create and get output for varied replies, and the
 * escaping of undecodable replies. They also check that a platform error is returned without
 * output. Loops build a fresh TestContext per case so recorded requests and output do not carry
 * over.
 */
#include "internal/cli/apps/handoff.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

class HandoffTest : public testing::CommandTest {
 protected:
  // Returns the failure message, or "" when the call unexpectedly succeeds, so the caller's
  // comparison also fails.
  std::string fail(const Words& words) {
    Status status = handoff(ctx, words);
    EXPECT_FALSE(status) << ::testing::PrintToString(words);
    return status ? "" : status.error().message();
  }
};

struct bodyCase {
  const char* name;
  Words words;
  const char* body;
};

// Lets gtest show the case name rather than dumping the struct's bytes.
void PrintTo(const bodyCase& c, std::ostream* os) { *os << c.name; }

class HandoffBodyTest : public HandoffTest, public ::testing::WithParamInterface<bodyCase> {};

TEST_P(HandoffBodyTest, CreateBody) {
  platform.on("POST", "/v1/handoff/sessions", FakeReply(200, R"({"data":{"id":"hs_1"}})"));
  ASSERT_TRUE(handoff(ctx, GetParam().words));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, GetParam().body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // Only the header's presence is checked, as its value is not fixed.
  EXPECT_TRUE(requests[0].hasHeader("idempotency-key"));
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, HandoffBodyTest,
    ::testing::Values(
        bodyCase{"AppTarget",
                 {"create", "app_42", "checkout"},
                 R"({"action_id":"checkout","app_id":"app_42","input":{}})"},
        bodyCase{"ProviderTarget",
                 {"create", "acme", "checkout"},
                 R"({"action_id":"checkout","input":{},"provider_id":"acme"})"},
        bodyCase{"ProviderFlagBeatsTheTarget",
                 {"create", "app_42", "checkout", "--provider", "p1"},
                 R"({"action_id":"checkout","input":{},"provider_id":"p1"})"},
        bodyCase{"AppFlagBeatsProviderFlag",
                 {"create", "acme", "checkout", "--provider", "p1", "--app= app_7"},
                 R"({"action_id":"checkout","app_id":" app_7","input":{}})"},
        bodyCase{"NullInput",
                 {"create", "app_42", "checkout", "--input", "null"},
                 R"({"action_id":"checkout","app_id":"app_42","input":null})"},
        bodyCase{
            "InputSortedAndEscaped",
            {"create", " acme", "go<", "--input", R"( {"z":[1,2.5],"a":"&"} )"},
            R"({"action_id":"go\u003c","input":{"a":"\u0026","z":[1,2.5]},"provider_id":" acme"})"},
        bodyCase{"FlagsBeforeTheTwoWordsAreTheWords",
                 {"create", "--json", "x"},
                 R"({"action_id":"x","input":{},"provider_id":"--json"})"}),
    [](const auto& test) { return std::string(test.param.name); });

// Covers a missing word, non-object and malformed input, a rejected id and an unknown subcommand;
// the last two checks prove none of them reached the platform or printed.
TEST_F(HandoffTest, UsageAndInputErrorsSendNothing) {
  EXPECT_EQ(fail({"create", "app_42"}),
            "usage: orvanta handoff create <provider-or-app> <action-id> --input '{...}' [--json]");
  EXPECT_EQ(fail({"create", "app_42", "checkout", "--input", "[1]"}),
            "--input must be a JSON object");
  EXPECT_EQ(fail({"create", "app_42", "checkout", "--input", "{"}),
            "--input must be a JSON object");
  EXPECT_EQ(fail({"get"}), "usage: orvanta handoff get <session-id> [--json]");
  EXPECT_EQ(fail({"get", ".."}), "invalid session id \"..\"");
  EXPECT_EQ(fail({"Create"}), "usage: orvanta handoff <create|get>");
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// Empty words succeed and print the help built from the group header and each subcommand's
// summary.
TEST_F(HandoffTest, NoWordsPrintTheGroupHelp) {
  ASSERT_TRUE(handoff(ctx, Words{}));
  EXPECT_EQ(out(),
            "orvanta handoff\n"
            "Create and inspect Handoff Sessions.\n\n"
            "Handoff Sessions let an API or CLI call a website action and return a Orvanta "
            "login-gated continuation URL for a human to finish.\n\n"
            "Usage:\n"
            "  orvanta handoff <create|get>\n\n"
            "Commands:\n"
            "  create         Create a handoff session for an app or external provider.\n"
            "  get            Read a handoff session.\n");
}

TEST_F(HandoffTest, CreateOutput) {
  // Worked outcomes: a create reply's error member is ignored, even a numeric one, since the
  // create record has none. A reply without data, or null, prints an empty session. A numeric id
  // fails the decode, so the body is echoed, and plain text is echoed as is.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{"id":"hs_1","status":"pending","continuation_url":"https://x/c","error":"e"}})",
       "handoff hs_1 pending\ncontinue: https://x/c\n"},
      {R"({"data":{"id":"hs_1","status":"done","error":7}})", "handoff hs_1 done\n"},
      {R"({"ok":true})", "handoff  \n"},
      {"null", "handoff  \n"},
      {R"({"data":{"id":5}})", "{\"data\":{\"id\":5}}\n"},
      {"not json", "not json\n"},
  };
  for (const auto& [reply, printed] : cases) {
    // A fresh context per case keeps each case's output separate.
    testing::TestContext test;
    test.platform.on("POST", "/v1/handoff/sessions", FakeReply(200, reply));
    ASSERT_TRUE(handoff(test.ctx, Words{"create", "app_1", "go"}));
    EXPECT_EQ(test.out(), printed) << reply;
  }
  platform.on("POST", "/v1/handoff/sessions", FakeReply(200, R"({"data":{"id":"hs_1"}})"));
  ASSERT_TRUE(handoff(ctx, Words{"create", "app_1", "go", "--json"}));
  // Under --json the body is printed unchanged with a newline after it.
  EXPECT_EQ(out(), "{\"data\":{\"id\":\"hs_1\"}}\n");
}

TEST_F(HandoffTest, GetOutputAndPath) {
  platform.on("GET", "/v1/handoff/sessions/hs_1",
              FakeReply(200, R"({"data":{"id":"hs_1","status":"failed","error":"declined"}})"));
  ASSERT_TRUE(handoff(ctx, Words{"get", "hs_1"}));
  EXPECT_EQ(out(), "handoff hs_1 failed\nerror: declined\n");

  testing::TestContext json;
  json.platform.on("GET", "/v1/handoff/sessions/hs_1", FakeReply(200, R"({"data":{}})"));
  ASSERT_TRUE(handoff(json.ctx, Words{"get", "hs_1", "--json"}));
  EXPECT_EQ(json.out(), "{\"data\":{}}\n");

  // The flag word lands in the path as the id, and the output is the empty session's text.
  testing::TestContext flagAsID;
  flagAsID.platform.on("GET", "/v1/handoff/sessions/--json", FakeReply(200, R"({"data":{}})"));
  ASSERT_TRUE(handoff(flagAsID.ctx, Words{"get", "--json"}));
  EXPECT_EQ(flagAsID.out(), "handoff  \n");

  testing::TestContext escaped;
  escaped.platform.on("GET", "/v1/handoff/sessions/a%2F..%3Fb", FakeReply(200, "{}"));
  ASSERT_TRUE(handoff(escaped.ctx, Words{"get", "a/..?b"}));
  // Matching the escaped route is the check; the count proves the one request was made.
  EXPECT_EQ(escaped.platform.requestCount(), 1u);
}

// A reply that does not read reaches a person's terminal with its controls
// escaped; --json hands the bytes on as they came.
TEST_F(HandoffTest, UndecodableRepliesAreEscapedAsTextAndRawWithJSON) {
  const struct {
    const char* name;
    std::string reply;
    std::string text;
  } replies[] = {
      {"clipboard write", "\x1b]52;c;aGk=\x07", "\\u001b]52;c;aGk=\\u0007\n"},
      {"screen clear", "oops\x1b[2J", "oops\\u001b[2J\n"},
      {"bare C1 byte",
       "\x9b"
       "31m",
       "\\x9b31m\n"},
  };
  const struct {
    const char* method;
    const char* path;
    Words words;
  } commands[] = {
      {"POST", "/v1/handoff/sessions", {"create", "app_1", "go"}},
      {"GET", "/v1/handoff/sessions/hs_1", {"get", "hs_1"}},
  };
  for (const auto& reply : replies) {
    for (const auto& command : commands) {
      // Names the reply and subcommand in any failure from the nested loops.
      SCOPED_TRACE(std::string(reply.name) + ", " + command.words[0]);
      testing::TestContext text;
      text.platform.on(command.method, command.path, FakeReply(200, reply.reply));
      ASSERT_TRUE(handoff(text.ctx, command.words));
      EXPECT_EQ(text.out(), reply.text);

      testing::TestContext json;
      json.platform.on(command.method, command.path, FakeReply(200, reply.reply));
      Words words = command.words;
      // Appended last, after the positional words, where both subcommands look for flags.
      words.push_back("--json");
      ASSERT_TRUE(handoff(json.ctx, words));
      EXPECT_EQ(json.out(), reply.reply + "\n");
    }
  }
}

// The error carries the status and body, and nothing is printed.
TEST_F(HandoffTest, PlatformFailuresAreAnsweredAsTheyAre) {
  platform.on("POST", "/v1/handoff/sessions", FakeReply(500, "boom"));
  EXPECT_EQ(fail({"create", "app_1", "go"}), "request failed with status 500: boom");
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace orvanta::cli
