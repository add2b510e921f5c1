/*
 * Exercises the supabase command group against a fake platform. Each test registers canned replies
 * for a tool's descriptor GET and its invoke POST, runs supabase() with a word list and the
 * combined result tables, and then checks the printed output, the returned error and the requests
 * that were sent. The fixture builds its tables the way the program's root does: built-in tables
 * first, then the agent renderers and masks appended, so the Supabase renderers and the API-keys
 * mask are active. The tests cover group help, refusals that must send nothing, access-token
 * precedence, create input assembly, key masking, error-body withholding and the catalog record.
 */
#include "internal/cli/agents/supabase.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "internal/cli/agents/tool_renderers.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// One fixture instance serves each TEST_F, so requests and printed output build up across the
// cases of one test unless they are cleared or sliced.
class SupabaseTest : public testing::CommandTest {
 protected:
  // The tool's descriptor and the reply of its one call.
  void onTool(const std::string& id, const std::string& reply) {
    // The descriptor answers with a data object that names the id; the invoke route is keyed by
    // the same id, so one call wires up a whole tool round trip.
    platform.on("GET", "/v1/tools/" + id, FakeReply(200, R"({"data":{"id":")" + id + R"("}})"));
    platform.on("POST", "/v1/capabilities/" + id + "/invoke", FakeReply(200, reply));
  }

  // The input object of the one tool call made.
  std::string sentInput() {
    auto requests = platform.requests();
    // Exactly two requests are expected: the descriptor GET, then the invoke POST, so index 1
    // holds the body carrying the tool input.
    EXPECT_EQ(requests.size(), 2u);
    // Returning early keeps requests[1] from being read out of range once the count check has
    // already failed.
    if (requests.size() != 2u) return "";
    EXPECT_EQ(requests[1].method, "POST");
    return requests[1].body;
  }

  // The tables of tools/ with those of this folder, as the program's root builds them.
  static toolResultTables withAgentsResults() {
    // The agent renderers are appended after the built-in ones, in the same order the program root
    // uses.
    toolResultTables tables = builtInToolResultTables();
    addAgentsToolResults(tables);
    return tables;
  }
  const toolResultTables tables = withAgentsResults();
};

// With no words, the group prints its help with the verbs in table order and sends no request.
TEST_F(SupabaseTest, NoWordsPrintsTheGroupHelp) {
  ASSERT_TRUE(supabase(ctx, Words{}, tables));
  EXPECT_EQ(out(),
            "orvanta supabase\n"
            "Manage Supabase projects through Orvanta.\n\n"
            "Usage:\n  orvanta supabase <projects|api-keys>\n\n"
            "Commands:\n"
            "  projects       List or create Supabase projects.\n"
            "  api-keys       Get Supabase API keys, redacted unless --reveal is used.\n");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Every case must fail with exactly the given message before any request goes out. The checks
// after the loop confirm that no request was made and nothing was printed across all cases.
TEST_F(SupabaseTest, RefusalsSendNothing) {
  const char* const projectsUsage = "usage: orvanta supabase projects <list|create> [--json]";
  const char* const createUsage =
      "usage: orvanta supabase projects create --name <name> --organization-slug <slug> "
      "--db-pass <password> [--json]";
  // A flag before the verb and a capitalised verb both fall back to the group usage, so verbs
  // match exactly. A blank --project-ref or --name counts as missing because values are trimmed. A
  // --body that is null, an array, a string, a number or malformed JSON is refused, even when
  // other flags are present.
  const std::pair<Words, const char*> cases[] = {
      {{"--json", "projects", "list"}, "usage: orvanta supabase <projects|api-keys> [--json]"},
      {{"Projects", "list"}, "usage: orvanta supabase <projects|api-keys> [--json]"},
      {{"projects"}, projectsUsage},
      {{"projects", "delete"}, projectsUsage},
      {{"api-keys"},
       "usage: orvanta supabase api-keys get --project-ref <ref> [--reveal] [--json]"},
      {{"api-keys", "list"},
       "usage: orvanta supabase api-keys get --project-ref <ref> [--reveal] [--json]"},
      {{"api-keys", "get"}, "--project-ref is required"},
      {{"api-keys", "get", "--project-ref", "  "}, "--project-ref is required"},
      {{"projects", "create"}, createUsage},
      {{"projects", "create", "--name", "  ", "--organization-slug", "o", "--db-pass", "p"},
       createUsage},
      {{"projects", "create", "--name", "n", "--organization-slug", "o"}, createUsage},
      {{"projects", "create", "--body", "null"}, "--body must be a JSON object"},
      {{"projects", "create", "--body", "[{}]"}, "--body must be a JSON object"},
      {{"projects", "create", "--body", "\"x\""}, "--body must be a JSON object"},
      {{"projects", "create", "--body", "5", "--name", "n"}, "--body must be a JSON object"},
      {{"projects", "create", "--body={\"name\":"}, "--body must be a JSON object"},
  };
  for (const auto& [words, error] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    Status status = supabase(ctx, words, tables);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// A non-blank --access-token wins and is trimmed. A blank flag falls back to
// SUPABASE_ACCESS_TOKEN, also trimmed. A blank or unset variable leaves access_token out, giving
// an empty input object.
TEST_F(SupabaseTest, AccessTokenPrecedence) {
  onTool("supabase.projects.list", "[]");
  struct Case {
    Words words;
    const char* environment;  // nullptr: unset
    const char* input;
  };
  const Case cases[] = {
      {{"projects", "list", "--access-token", " flag-token "},
       "env-token",
       R"({"input":{"access_token":"flag-token"}})"},
      {{"projects", "list", "--access-token", "  "},
       " env-token ",
       R"({"input":{"access_token":"env-token"}})"},
      {{"projects", "list"}, "  ", R"({"input":{}})"},
      {{"projects", "list"}, nullptr, R"({"input":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The variable is set or unset on every round because the fixture's environment persists
    // between iterations.
    if (c.environment != nullptr) {
      env.set("SUPABASE_ACCESS_TOKEN", c.environment);
    } else {
      env.unset("SUPABASE_ACCESS_TOKEN");
    }
    // Cleared each round so that sentInput sees only this case's two requests.
    platform.clearRequests();
    ASSERT_TRUE(supabase(ctx, c.words, tables));
    EXPECT_EQ(sentInput(), c.input);
  }
  // Each list call prints the empty-list line, so the four cases leave four copies in the
  // accumulated output.
  EXPECT_EQ(out(),
            "No Supabase projects.\nNo Supabase projects.\n"
            "No Supabase projects.\nNo Supabase projects.\n");
}

// From flags, the input keys come out sorted; name and organization slug are trimmed, while
// db_pass and region keep their spaces. A --body replaces the flags wholesale, so --name is
// ignored. Its keys, nested ones included, are re-emitted sorted, and a duplicate key collapses to
// one entry. A non-empty environment token overrides the body's access_token.
TEST_F(SupabaseTest, CreateInputFromFlagsOrBody) {
  const std::string reply = R"({"data":{"ref":"abc","name":"demo","status":"COMING_UP"}})";
  onTool("supabase.projects.create", reply);
  struct Case {
    Words words;
    const char* environment;
    const char* input;
  };
  const Case cases[] = {
      {{"projects", "create", "--name", " demo ", "--organization-slug", " org ", "--db-pass",
        " p w "},
       "",
       R"({"input":{"db_pass":" p w ","name":"demo","organization_slug":"org"}})"},
      {{"projects", "create", "--name=demo", "--organization-slug=org", "--db-pass=pw", "--region",
        " eu ", "--desired-instance-size", "micro", "--access-token", "t"},
       "",
       R"({"input":{"access_token":"t","db_pass":"pw","desired_instance_size":"micro",)"
       R"("name":"demo","organization_slug":"org","region":" eu "}})"},
      {{"projects", "create", "--body", R"({"name":"x","access_token":"own","n":1})", "--name",
        "ignored"},
       "",
       R"({"input":{"access_token":"own","n":1,"name":"x"}})"},
      {{"projects", "create", "--body",
        R"({"access_token":"own","z":{"b":1,"a":2},"access_token":"twice"})"},
       "env",
       R"({"input":{"access_token":"env","z":{"a":2,"b":1}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // An empty value is set rather than unset; as the precedence test shows, a blank variable
    // counts as no token.
    env.set("SUPABASE_ACCESS_TOKEN", c.environment);
    platform.clearRequests();
    ASSERT_TRUE(supabase(ctx, c.words, tables));
    EXPECT_EQ(sentInput(), c.input);
  }
  // All four cases share one reply, and the create renderer prints its ref, name and status under
  // a heading each time.
  const std::string block = "Supabase project\n  ref: abc\n  name: demo\n  status: COMING_UP\n";
  EXPECT_EQ(out(), block + block + block + block);
}

// With --json, the reply is echoed byte for byte, surrounding spaces included, plus a single
// newline.
TEST_F(SupabaseTest, CreateJSONPrintsTheReplyUnchanged) {
  const std::string reply = R"( {"data":{"ref":"abc"}} )";
  onTool("supabase.projects.create", reply);
  ASSERT_TRUE(supabase(ctx, Words{"projects", "create", "--body", "{}", "--json"}, tables));
  EXPECT_EQ(out(), reply + "\n");
}

// A reply shared by the masking cases; each value ends in a distinct suffix so that a revealed key
// can be detected in the output.
constexpr const char* keysReply =
    R"({"data":[{"name":"anon","api_key":"eyJhbGciOiJIUzI1NiJ9.anon-secret"},)"
    R"({"name":"service_role","api_key":"eyJhbGciOiJIUzI1NiJ9.service-secret"}]})";

// Without --reveal, the request sends reveal:false, and both the table and the JSON show each key
// cut to its first six and last four characters. For example, a value ending ".anon-secret" prints
// as "eyJhbG...cret". The notice follows the table only. With --reveal, the request sends
// reveal:true, values print in full, and the JSON form is the reply unchanged.
TEST_F(SupabaseTest, APIKeysAreMaskedUnlessRevealed) {
  onTool("supabase.project.api_keys", keysReply);
  struct Case {
    Words words;
    const char* input;
    std::string out;
  };
  const std::string notice =
      "Values are redacted by default, including --json. Use --reveal only when you "
      "intentionally need full key values.\n";
  const Case cases[] = {
      {{"api-keys", "get", "--project-ref", " ref1 "},
       R"({"input":{"project_ref":"ref1","reveal":false}})",
       "NAME               KEY\n"
       "anon               eyJhbG...cret\n"
       "service_role       eyJhbG...cret\n" +
           notice},
      {{"api-keys", "get", "--project-ref", "ref1", "--json"},
       R"({"input":{"project_ref":"ref1","reveal":false}})",
       R"({"data":[{"api_key":"eyJhbG...cret","name":"anon"},)"
       R"({"api_key":"eyJhbG...cret","name":"service_role"}]})"
       "\n"},
      {{"api-keys", "get", "--project-ref", "ref1", "--reveal", "--access-token", "tok"},
       R"({"input":{"access_token":"tok","project_ref":"ref1","reveal":true}})",
       "NAME               KEY\n"
       "anon               eyWuuKaoJkTMEjF1JxO8.anon-secret\n"
       "service_role       eyWuuKaoJkTMEjF1JxO8.service-secret\n"},
      {{"api-keys", "get", "--project-ref", "ref1", "--reveal", "--json"},
       R"({"input":{"project_ref":"ref1","reveal":true}})",
       std::string(keysReply) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    platform.clearRequests();
    // Only the part printed by this case is compared, since output accumulates in the fixture.
    std::size_t printedBefore = out().size();
    ASSERT_TRUE(supabase(ctx, c.words, tables));
    EXPECT_EQ(sentInput(), c.input);
    std::string printed = out().substr(printedBefore);
    EXPECT_EQ(printed, c.out);
    // The raw secret must appear exactly when --reveal is among the words.
    EXPECT_EQ(printed.find("anon-secret") != std::string::npos, hasFlag(c.words, "--reveal"));
  }
}

// A reply that is not JSON cannot be masked, so the JSON path and the table path each refuse with
// their own message and print nothing.
TEST_F(SupabaseTest, APIKeyRepliesThatCannotBeMaskedAreRefused) {
  const std::pair<Words, const char*> cases[] = {
      {{"api-keys", "get", "--project-ref", "r", "--json"},
       "refusing to print unredacted Supabase API key JSON; use --reveal only when you "
       "intentionally need full key values"},
      {{"api-keys", "get", "--project-ref", "r"},
       "refusing to print unredacted Supabase API keys; use --reveal only when you "
       "intentionally need full key values"},
  };
  onTool("supabase.project.api_keys", "api_key=eyWuuKaoJkTMEjF1JxO8.secret");
  for (const auto& [words, error] : cases) {
    Status status = supabase(ctx, words, tables);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
  EXPECT_EQ(out(), "");
}

// A tool whose lookup fails yields a not-found error naming the id. For the keys tool, a failed
// call's body is replaced by the withheld text unless --reveal is given, in which case it is
// returned trimmed. Either way the error keeps the 502 status.
TEST_F(SupabaseTest, ToolErrorsAreReturnedUnchangedButKeyBodies) {
  platform.on("GET", "/v1/tools/supabase.projects.list", FakeReply(404, "no"));
  platform.on("GET", "/v1/tools", FakeReply(200, R"({"data":[]})"));
  Status missing = supabase(ctx, Words{"projects", "list"}, tables);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "tool \"supabase.projects.list\" not found");

  platform.on("GET", "/v1/tools/supabase.project.api_keys",
              FakeReply(200, R"({"data":{"id":"supabase.project.api_keys"}})"));
  platform.on("POST", "/v1/capabilities/supabase.project.api_keys/invoke",
              FakeReply(502, " upstream key eyJ... "));
  // The keys tool's error body may hold keys: unless revealed, a body that
  // cannot be masked is left out (api_keys_masking_test.cpp masks JSON ones).
  const std::pair<Words, const char*> keyErrors[] = {
      {{"api-keys", "get", "--project-ref", "r"},
       "request failed with status 502: (reply body withheld: it may hold API keys)"},
      {{"api-keys", "get", "--project-ref", "r", "--reveal"},
       "request failed with status 502: upstream key eyJ..."},
  };
  for (const auto& [words, error] : keyErrors) {
    SCOPED_TRACE(::testing::PrintToString(words));
    Status failed = supabase(ctx, words, tables);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), error);
    EXPECT_EQ(failed.error().httpStatus(), 502);
  }
  EXPECT_EQ(out(), "");
}

// The catalog record: its path, the providers category, and two children in order, each with a
// usage string and with no category, flags or tool id of its own.
TEST(SupabaseCatalogTest, RecordsOfSupabase) {
  commandSpec spec = supabaseCommandSpec();
  EXPECT_EQ(spec.Path, (std::vector<std::string>{"tarvel", "supabase"}));
  EXPECT_EQ(spec.Category, "providers");
  ASSERT_EQ(spec.Children.size(), 2u);
  EXPECT_EQ(spec.Children[0].Usage, "orvanta supabase projects <list|create> [--json]");
  EXPECT_EQ(spec.Children[1].Usage,
            "orvanta supabase api-keys get --project-ref <ref> [--reveal] [--json]");
  for (const commandSpec& child : spec.Children) {
    EXPECT_EQ(child.Category, "");
    EXPECT_TRUE(child.Flags.empty());
    EXPECT_TRUE(child.ToolID.empty());
  }
}

}  // namespace
}  // namespace orvanta::cli
