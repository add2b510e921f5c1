/*
 * Drives the apps command group against a fake platform. It checks help for each group and
 * subcommand, usage and validation errors that send no request, and manifest publishing by PUT
 * with the file bytes unchanged. It also covers API calls by POST with a re-encoded input and an
 * idempotency key, rendered or raw replies, and platform failures. A separate test pins the
 * positional-word and value-flag helpers.
 */
#include "internal/cli/apps/apps.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/support/files.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

class AppsTest : public testing::CommandTest {
 protected:
  // Runs the command and expects a failure; answers its message, or "" after recording the
  // unexpected success.
  std::string fail(const Words& words) {
    Status status = apps(ctx, words);
    EXPECT_FALSE(status) << ::testing::PrintToString(words);
    return status ? "" : status.error().message();
  }

  // What was printed since the last call.
  std::string printed() {
    // `seen_` marks how much of the console output earlier calls already returned, so each case
    // checks only its own output.
    std::string text = out().substr(seen_);
    seen_ = out().size();
    return text;
  }

  // Builds a root record with the apps spec added under the CLI name "orvanta", finds the command
  // at `path`, and formats its help. The newline is appended to match what the command prints.
  std::string helpOf(const std::vector<std::string>& path) {
    commandSpec found;
    EXPECT_TRUE(findCommandSpec(commandSpecWithCLIName("orvanta", wrap()), path, found));
    return formatCommandHelp(commandSpecWithCLIName("orvanta", found)) + "\n";
  }

 private:
  std::size_t seen_ = 0;

  static commandSpec wrap() {
    commandSpec root = rootCommandRecord();
    root.Children.push_back(appsCommandSpec());
    return root;
  }
};

TEST_F(AppsTest, GroupsPrintTheirHelpAndNameUnknownWords) {
  // Groups without a subcommand, and the `call` and `commands show` subcommands given only an app
  // id, print their help and succeed.
  const std::pair<Words, std::vector<std::string>> helps[] = {
      {{}, {"apps"}},
      {{"api"}, {"apps", "api"}},
      {{"commands"}, {"apps", "commands"}},
      {{"api", "publish"}, {"apps", "api", "publish"}},
      {{"api", "show"}, {"apps", "api", "show"}},
      {{"api", "call", "app_1"}, {"apps", "api", "call"}},
      {{"commands", "publish"}, {"apps", "commands", "publish"}},
      {{"commands", "list"}, {"apps", "commands", "list"}},
      {{"commands", "show", "app_1"}, {"apps", "commands", "show"}},
  };
  for (const auto& [words, path] : helps) {
    ASSERT_TRUE(apps(ctx, words)) << ::testing::PrintToString(words);
    EXPECT_EQ(printed(), helpOf(path)) << ::testing::PrintToString(words);
  }
  EXPECT_EQ(fail({"deploy"}), "unknown apps command \"deploy\"");
  // Command words are matched case-sensitively, so "API" is unknown.
  EXPECT_EQ(fail({"API"}), "unknown apps command \"API\"");
  EXPECT_EQ(fail({"api", "list"}), "unknown apps api command \"list\"");
  EXPECT_EQ(fail({"commands", "call"}), "unknown apps commands command \"call\"");
  // Neither help nor unknown words reach the platform.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(AppsTest, UsageErrorsSendNothing) {
  // Half an object, so the file exists but does not parse as JSON.
  ASSERT_TRUE(writeFileAtomic(dir / "broken.json", "{\"a\":", 0600));
  // The `api call` case fails with a usage error, although the help test shows the same words
  // without `--json` printing help. In "--file missing.json" and "--input x" the path and the x
  // are flag values, so no app id remains. The value after "--file=" is empty, which counts as no
  // manifest.
  const std::pair<Words, std::string> cases[] = {
      {{"api", "call", "app_1", "--json"},
       "usage: orvanta apps api call <app-id> <endpoint-id> --input '{...}' [--json]"},
      {{"commands", "show", "--json", "app_1"},
       "usage: orvanta apps commands show <app-id> <command-id> [--json]"},
      {{"commands", "publish", "app_1"},
       "usage: orvanta apps commands publish <app-id> (--file manifest.json | --manifest '{...}') "
       "[--json]"},
      {{"api", "publish", "app_1", "--file="},
       "usage: orvanta apps api publish <app-id> (--file manifest.json | --manifest '{...}') "
       "[--json]"},
      {{"api", "publish", "--file", dir / "missing.json"}, "app id is required"},
      {{"api", "show", "--json"}, "app id is required"},
      {{"commands", "list", "--input", "x"}, "app id is required"},
      {{"api", "publish", "app_1", "--file", dir / "broken.json"},
       "manifest file must contain JSON"},
      {{"api", "publish", "app_1", "--manifest", "{oops"}, "--manifest must be JSON"},
      {{"api", "call", "app_1", "ep", "--input", "[1]"}, "--input must be a JSON object"},
      {{"api", "call", "app_1", "ep", "--input", "{"}, "--input must be a JSON object"},
      {{"api", "show", ".."}, "invalid app id \"..\""},
  };
  for (const auto& [words, error] : cases) EXPECT_EQ(fail(words), error);
  // Only the prefix is compared, since the rest of the message comes from the failed open.
  auto missing = fail({"api", "publish", "app_1", "--file", dir / "missing.json"});
  EXPECT_TRUE(missing.starts_with("read manifest file: open " + dir / "missing.json")) << missing;
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// `words` may hold the markers <list> and <object>, which are replaced by the paths of files the
// test writes. `body` is the exact request body expected.
struct publishCase {
  const char* name;
  Words words;
  const char* target;
  std::string body;
};

void PrintTo(const publishCase& c, std::ostream* os) { *os << c.name; }

class AppsPublishTest : public AppsTest, public ::testing::WithParamInterface<publishCase> {};

TEST_P(AppsPublishTest, SendsTheManifestAsReadWithPut) {
  const publishCase& c = GetParam();
  platform.on("PUT", c.target, FakeReply(200, R"({"data":{}})"));
  Words words = c.words;
  // Markers are replaced inside a word too, so "--file=<object>" becomes "--file=" followed by the
  // path.
  for (std::string& word : words) {
    for (const auto& [name, file] :
         {std::pair{"<list>", "list.json"}, {"<object>", "object.json"}}) {
      if (auto at = word.find(name); at != std::string::npos) {
        word.replace(at, std::string_view(name).size(), dir / file);
      }
    }
  }
  // The list file is a JSON array with a trailing newline. The expected body is these bytes
  // exactly, showing that publish neither requires an object nor re-encodes.
  ASSERT_TRUE(writeFileAtomic(dir / "list.json", "[1, \"<a>\"]\n", 0600));
  ASSERT_TRUE(writeFileAtomic(dir / "object.json", "{\"b\": 2}", 0600));
  ASSERT_TRUE(apps(ctx, words));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, c.target);
  EXPECT_EQ(requests[0].body, c.body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  // Publishing sends no idempotency key, unlike `api call` below.
  EXPECT_FALSE(requests[0].hasHeader("idempotency-key"));
}

// FileWinsOverInline gives both sources and expects the file. InlineTrimmed expects the spaces
// around the `=` form removed. EscapedAppId expects "/", "?" and space percent-encoded in the
// path.
INSTANTIATE_TEST_SUITE_P(
    Manifests, AppsPublishTest,
    ::testing::Values(publishCase{"ApiFileListUnchanged",
                                  {"api", "publish", "app_1", "--file", "<list>"},
                                  "/v1/apps/app_1/api",
                                  "[1, \"<a>\"]\n"},
                      publishCase{"FileWinsOverInline",
                                  {"commands", "publish", "--manifest", "{\"x\":1}", "app_1",
                                   "--file=<object>"},
                                  "/v1/apps/app_1/commands",
                                  "{\"b\": 2}"},
                      publishCase{"InlineTrimmed",
                                  {"commands", "publish", "app_1", "--manifest=  {\"c\":3}  "},
                                  "/v1/apps/app_1/commands",
                                  "{\"c\":3}"},
                      publishCase{"EscapedAppId",
                                  {"api", "publish", "a/b?c d", "--manifest", "[]"},
                                  "/v1/apps/a%2Fb%3Fc%20d/api",
                                  "[]"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(AppsTest, CallSendsTheInputObjectAndPrintsTheReplyReindented) {
  platform.on("POST", "/v1/apps/app_1/api/create-note/invoke",
              FakeReply(200, R"({"data":{"ok":true}})"));
  const std::pair<Words, const char*> cases[] = {
      {{"api", "call", "app_1", "create-note"}, R"({"input":{}})"},
      {{"api", "call", "--input", R"({"z":1,"a":"<b>&"})", "app_1", "create-note"},
       R"({"input":{"a":"\u003cb\u003e\u0026","z":1}})"},
      {{"api", "call", "app_1", "create-note", "--input=  null "}, R"({"input":null})"},
      {{"api", "call", "app_1", "--limit", "5", "create-note", "--input", " "}, R"({"input":{}})"},
  };
  for (const auto& [words, body] : cases) {
    platform.clearRequests();
    ASSERT_TRUE(apps(ctx, words)) << ::testing::PrintToString(words);
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, body);
    EXPECT_TRUE(requests[0].hasHeader("idempotency-key"));
    // Without --json, the unrecognised reply is printed re-indented with two spaces.
    EXPECT_EQ(printed(), "{\n  \"data\": {\n    \"ok\": true\n  }\n}\n");
  }
  ASSERT_TRUE(apps(ctx, Words{"api", "call", "app_1", "create-note", "--json"}));
  // With --json, the reply body is printed compact, as received, plus a newline.
  EXPECT_EQ(printed(), "{\"data\":{\"ok\":true}}\n");
}

TEST_F(AppsTest, CallEscapesBothIDs) {
  // The app id's "?" becomes %3F and the endpoint id's "/" becomes %2F.
  platform.on("POST", "/v1/apps/app%3F1/api/a%2Fb/invoke", FakeReply(200, "{}"));
  ASSERT_TRUE(apps(ctx, Words{"api", "call", "app?1", "a/b"}));
  EXPECT_EQ(platform.requestCount(), 1u);
}

TEST_F(AppsTest, ShowListAndCommandUseTheirRenderers) {
  platform.on("GET", "/v1/apps/app_1/api",
              FakeReply(200, R"({"data":{"surface":{"app_id":"app_1","status":"active"}}})"));
  platform.on("GET", "/v1/apps/app_1/commands",
              FakeReply(200, R"({"data":{"app":{"id":"app_1","commands":[]}}})"));
  platform.on("GET", "/v1/apps/app_1/commands/notes.create",
              FakeReply(200, R"({"data":{"command":{"id":"notes.create","name":"Create"}}})"));
  // The renderers' text gains a final newline when printed; with --json the raw body is printed
  // instead of the rendered text.
  const std::pair<Words, const char*> cases[] = {
      {{"api", "show", "app_1"}, "App API app_1 active\n"},
      {{"commands", "list", "app_1"}, "App commands app_1\n"},
      {{"commands", "show", "app_1", "notes.create"}, "Create\n  id: notes.create\n"},
      {{"commands", "show", "app_1", "notes.create", "--json"},
       "{\"data\":{\"command\":{\"id\":\"notes.create\",\"name\":\"Create\"}}}\n"},
  };
  for (const auto& [words, expected] : cases) {
    ASSERT_TRUE(apps(ctx, words)) << ::testing::PrintToString(words);
    EXPECT_EQ(printed(), expected);
  }
  for (const auto& request : platform.requests()) EXPECT_EQ(request.method, "GET");
}

TEST_F(AppsTest, UnrecognisedRepliesPrintReindented) {
  // A surface without app_id is not recognised, so the reply is printed re-indented instead.
  platform.on("GET", "/v1/apps/app_1/api", FakeReply(200, R"({"data":{"surface":{}}})"));
  ASSERT_TRUE(apps(ctx, Words{"api", "show", "app_1"}));
  EXPECT_EQ(out(), "{\n  \"data\": {\n    \"surface\": {}\n  }\n}\n");
}

TEST_F(AppsTest, PlatformFailuresAreAnsweredAsTheyAre) {
  // The reply body is trimmed and placed after the status in the error, and nothing is printed.
  platform.on("GET", "/v1/apps/app_1/commands", FakeReply(404, " not found \n"));
  EXPECT_EQ(fail({"commands", "list", "app_1"}), "request failed with status 404: not found");
  EXPECT_EQ(out(), "");
}

TEST(AppsPositionalTest, FirstAndSecondPositionalWords) {
  struct Case {
    Words words;
    const char* first;
    const char* second;
  };
  // The two helpers skip different flags. With "--limit 5 app_1 ep" the first word is "5", because
  // --limit takes no value for appAPIFirstPositionalArg, yet the second is "ep", since
  // secondPositionalArg passes over 5 as --limit's value. The --scope case likewise shows "owned"
  // passed over, and " app_1 " comes back trimmed.
  const Case cases[] = {
      {{}, "", ""},
      {{"app_1", "ep"}, "app_1", "ep"},
      {{"--json", " app_1 ", "--file", "m.json", "ep"}, "app_1", "ep"},
      {{"--manifest={}", "app_1"}, "app_1", ""},
      {{"--input", "{}"}, "", ""},
      {{"--limit", "5", "app_1", "ep"}, "5", "ep"},
      {{"--other", "app_1", "--scope", "owned", "ep"}, "app_1", "ep"},
      {{"app_1", "--input"}, "app_1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(appAPIFirstPositionalArg(c.words), c.first);
    EXPECT_EQ(secondPositionalArg(c.words), c.second);
  }
  // Both the bare form and the "=" form count, while near names such as --files, --inputs or
  // single-dash -file do not.
  for (const char* flag : {"--input", "--file", "--manifest"}) {
    EXPECT_TRUE(appAPITakesValueFlag(flag)) << flag;
    EXPECT_TRUE(appAPITakesValueFlag(std::string(flag) + "=x")) << flag;
  }
  for (const char* word : {"--files", "--limit", "--json", "--inputs", "-file"}) {
    EXPECT_FALSE(appAPITakesValueFlag(word)) << word;
  }
}

}  // namespace
}  // namespace orvanta::cli
