/*
 * Tests whoami's text rows, its handling of replies it cannot decode, --json output and the
 * escaping of terminal controls from the platform. FormatWhoAmI cases call the formatter directly
 * on bodies wrapped in {"data":...}. Whoami cases run the whole command through CLIRunner or
 * TestContext against FakePlatform and compare exit status, stdout and stderr.
 */
#include "internal/cli/frame/account.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_platform.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::CLIRunner;
using orvanta::testing::FakePlatform;
using orvanta::testing::FakeReply;

TEST(FormatWhoAmI, Rows) {
  struct Case {
    const char* data;
    const char* text;
  } cases[] = {
      {R"({"auth_type":"api_key","account_id":"acct_1","api_key_id":"kid","api_key_prefix":" tv_ab ",
           "api_key_name":"laptop","owner_provider":"github","owner_id":"42",
           "owner_email":"a@b.test","usage_credits":12.5,"limit_credits":100,"limit":7,
           "agent_id":"agent_9","agent_invocation_id":"inv_3",
           "allowed_capabilities":["web.search","llm.chat"]})",
       "Orvanta account\n  auth: api_key\n  account: acct_1\n  api key: tv_ab (laptop)\n"
       "  owner: github:42\n  email: a@b.test\n  usage: 12.5 credits\n  limit: 100 credits\n"
       "  agent: agent_9\n  invocation: inv_3\n  capabilities: web.search, llm.chat"},
      // A name without a prefix shows in parentheses; an owner with one part shows it alone.
      {R"({"api_key_name":"ci","owner_id":"u_7"})",
       "Orvanta account\n  api key: (ci)\n  owner: u_7"},
      {R"({"api_key_prefix":"tv_x","owner_provider":"google"})",
       "Orvanta account\n  api key: tv_x\n  owner: google"},
      // A positive usage shows the zero limit beside it; zero for both shows neither.
      {R"({"usage_credits":12.5,"limit_credits":0})",
       "Orvanta account\n  usage: 12.5 credits\n  limit: 0 credits"},
      {R"({"usage_credits":0,"limit_credits":0,"auth_type":"  "})", "Orvanta account"},
      {R"({"allowed_capabilities":[]})", "Orvanta account"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    auto text = formatWhoAmI(std::string(R"({"data":)") + c.data + "}");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
}

TEST(FormatWhoAmI, UnrecognisedReplies) {
  // These include a null data member, no data member, a non-object body, text that is not JSON, a
  // mistyped credit and an array for data. Each one makes formatWhoAmI return nullopt.
  for (const char* body : {R"({"data":null})", R"({"ok":true})", "[1]", "not json",
                           R"({"data":{"usage_credits":"lots"}})", R"({"data":[]})"}) {
    EXPECT_FALSE(formatWhoAmI(body).has_value()) << body;
  }
}

TEST(Whoami, PrintsTextRawJSONOrTheReindentedBody) {
  FakePlatform platform;
  CLIRunner runner;
  runner.useBaseURL(platform.baseURL());
  runner.useAPIKey("key-1");

  // Data that does not decode falls back to the whole body, reindented.
  platform.on("GET", "/v1/auth/whoami", FakeReply{200, R"({"data":null,"x":1})", {}, {}});
  auto fallback = runner.run({"whoami"});
  EXPECT_EQ(fallback.exitStatus, 0);
  EXPECT_EQ(fallback.stdoutText, "{\n  \"data\": null,\n  \"x\": 1\n}\n");

  platform.on("GET", "/v1/auth/whoami",
              FakeReply{200, R"({"data":{"auth_type":"agent"}})", {}, {}});
  // --json prints the body as received, plus a newline.
  auto raw = runner.run({"whoami", "--json"});
  EXPECT_EQ(raw.stdoutText, R"({"data":{"auth_type":"agent"}})"
                            "\n");
  auto request = platform.requests().back();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/v1/auth/whoami");
  EXPECT_EQ(request.header("authorization"), "Bearer key-1");

  // A refused request prints nothing on stdout, and the error goes to stderr with exit status 1.
  platform.on("GET", "/v1/auth/whoami", FakeReply{401, "unauthorized\n", {}, {}});
  auto denied = runner.run({"whoami"});
  EXPECT_EQ(denied.exitStatus, 1);
  EXPECT_EQ(denied.stdoutText, "");
  EXPECT_EQ(denied.stderrText, "orvanta: request failed with status 401: unauthorized\n");
}

// Texts that would drive a terminal: clear screen, a clipboard write (OSC
// 52), a window title, a lone C1 CSI, DEL and a carriage return.
const struct {
  // Escaped inside a JSON string, so the controls reach the decoder as real characters.
  const char* json;   // inside a JSON string
  const char* shown;  // as printed in text mode
} hostileTexts[] = {
    {R"(\u001b[2J\u001b[H)", R"(\u001b[2J\u001b[H)"},
    {R"(\u001b]52;c;aGk=\u0007)", R"(\u001b]52;c;aGk=\u0007)"},
    {R"(\u001b]0;owned\u001b\\)", R"(\u001b]0;owned\u001b\)"},
    {R"(\u009b31m)", R"(\u009b31m)"},
    {R"(a\u007fb\rc)", R"(a\u007fb\u000dc)"},
};

TEST(Whoami, TerminalControlsFromThePlatformAreShownEscaped) {
  for (const auto& hostile : hostileTexts) {
    SCOPED_TRACE(hostile.json);
    testing::TestContext t;
    // The extra "capabilities" member is not a field of cliWhoAmIData and does not stop decoding.
    std::string body = std::string(R"({"data":{"auth_type":"x)") + hostile.json +
                       R"(","capabilities":[],"allowed_capabilities":["a)" + hostile.json +
                       R"("]}})";
    t.platform.on("GET", "/v1/auth/whoami", FakeReply{200, body, {}, {}});
    auto text = t.runCommand({"whoami"});
    EXPECT_EQ(text.stdoutText, std::string("Orvanta account\n  auth: x") + hostile.shown +
                                   "\n  capabilities: a" + hostile.shown + "\n");
    // --json prints the platform's bytes unchanged.
    auto json = t.runCommand({"whoami", "--json"});
    EXPECT_EQ(json.stdoutText, body + "\n");
  }
}

TEST(Whoami, TheFallbackKeepsControlsEscapedInsideJSONStrings) {
  testing::TestContext t;
  t.platform.on("GET", "/v1/auth/whoami", FakeReply{200, "{\"x\":\"\xc2\x9b\\u001b\"}", {}, {}});
  EXPECT_EQ(t.runCommand({"whoami"}).stdoutText, "{\n  \"x\": \"\\u009b\\u001b\"\n}\n");
  // A body that is not JSON is printed as text with its control and invalid bytes escaped, for
  // example \xff.
  t.platform.on("GET", "/v1/auth/whoami", FakeReply{200, "not json \x1b[2J\xff", {}, {}});
  EXPECT_EQ(t.runCommand({"whoami"}).stdoutText, "not json \\u001b[2J\\xff\n");
}

TEST(Whoami, AnErrorReplyEndsInAnEscapedFinalLine) {
  FakePlatform platform;
  CLIRunner runner;
  runner.useBaseURL(platform.baseURL());
  runner.useAPIKey("key-1");
  platform.on("GET", "/v1/auth/whoami",
              FakeReply{500,
                        "\x1b]52;c;aGk=\x07 busted\x1b[2J\r\n\xc2\x9b"
                        "1m",
                        {},
                        {}});
  auto outcome = runner.run({"whoami"});
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.stderrText,
            "orvanta: request failed with status 500: \\u001b]52;c;aGk=\\u0007 "
            "busted\\u001b[2J\\u000d\n\\u009b1m\n");
}

TEST(Whoami, WithoutAKeyFailsBeforeAnyRequest) {
  FakePlatform platform;
  CLIRunner runner;
  runner.useBaseURL(platform.baseURL());
  auto outcome = runner.run({"whoami", "--json"});
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.stdoutText, "");
  // The missing key is found before any request, so the platform sees nothing.
  EXPECT_EQ(outcome.stderrText, "orvanta: run `orvanta login` or set TARVEL_API_KEY\n");
  EXPECT_EQ(platform.requestCount(), 0u);
}

}  // namespace
}  // namespace orvanta::cli
