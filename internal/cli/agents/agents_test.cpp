/*
 * Runs word lists through agents() against the fake platform from the command fixture, then checks
 * the returned error text, the recorded requests and the printed output. Two parameterized suites
 * cover reads (method, target, and whether output is the raw body) and body-carrying writes (exact
 * JSON bytes and content type). The remaining tests show that usage errors, bad ids and bad
 * numbers stop before any request, that platform errors come back as a status 404 message, and
 * that project files, memory seeds and templates are sent or printed as expected. Every run() in
 * one test shares the fixture's ctx, so out() holds the output of all runs made so far.
 */
#include "internal/cli/agents/agents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// Creates the parent directories first, because an ofstream aimed at a missing directory fails to
// open and the write is silently dropped; binary mode keeps the content byte for byte, which the
// project-body test compares exactly.
void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class AgentsTest : public testing::CommandTest {
 protected:
  // Runs the words and answers the error text, or "" on success.
  std::string run(const Words& words) {
    // Status tests true on success; on failure its error message is what every test compares, so
    // an empty string always means success.
    Status status = agents(ctx, words);
    return status ? "" : status.error().message();
  }
};

TEST_F(AgentsTest, WithoutWordsPrintsTheGroupHelp) {
  ASSERT_EQ(run({}), "");
  // rfind with position 0 can only match at index 0, so this is a prefix check on the help text.
  EXPECT_EQ(out().rfind("orvanta agents\nCreate, upload, invoke, and edit hosted agents.\n\n", 0),
            0u);
  EXPECT_NE(out().find("\n  memory-delete  Delete one durable memory.\n"), std::string::npos);
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Matching is case-sensitive ("list" works but "List" does not), "help" is not an alias, and the
// nested soul group names its own unknown subcommand.
TEST_F(AgentsTest, UnknownWordsAreNamed) {
  EXPECT_EQ(run({"help"}), "unknown agents command \"help\"");
  EXPECT_EQ(run({"List"}), "unknown agents command \"List\"");
  EXPECT_EQ(run({"soul", "put"}), "unknown agents soul command \"put\"");
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// One read-only command: the words typed, the request expected, and whether output is the raw
// body.
struct ReadCase {
  const char* name;
  Words words;
  const char* method;
  const char* target;
  bool raw;  // printed as the body itself
};

// Lets gtest print the case name instead of the struct's bytes in failure messages.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class AgentsReadTest : public AgentsTest, public ::testing::WithParamInterface<ReadCase> {};

// Each read must send exactly one request with an empty body; the fake reply body is what gets
// printed.
TEST_P(AgentsReadTest, RequestsThePathAndPrints) {
  const ReadCase& c = GetParam();
  const std::string body = R"({"data":[]})";
  platform.on(c.method, c.target, FakeReply(200, body));
  ASSERT_EQ(run(c.words), "");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, c.method);
  EXPECT_EQ(requests[0].target, c.target);
  EXPECT_EQ(requests[0].body, "");
  // For raw cases the output must equal the body plus a newline; for the others it must differ,
  // which shows they went through a text renderer.
  EXPECT_EQ(out() == body + "\n", c.raw) << out();
}

// Worked example: "--limit= a b&c " is trimmed to "a b&c", then space becomes + and & becomes %26;
// a blank limit drops the parameter. In "get --json" the flag is taken as the id, and "a/../b?x"
// has its slash and question mark escaped so it stays one path segment.
INSTANTIATE_TEST_SUITE_P(
    Reads, AgentsReadTest,
    ::testing::Values(
        ReadCase{"List", {"list"}, "GET", "/v1/agents?include_public=true", false},
        ReadCase{"ListLimit",
                 {"list", "--limit", "20", "--json"},
                 "GET",
                 "/v1/agents?include_public=true&limit=20",
                 true},
        ReadCase{"ListLimitEscaped",
                 {"list", "--limit= a b&c ", "--json"},
                 "GET",
                 "/v1/agents?include_public=true&limit=a+b%26c",
                 true},
        ReadCase{"ListBlankLimit",
                 {"list", "--limit", " "},
                 "GET",
                 "/v1/agents?include_public=true",
                 false},
        ReadCase{"GetJsonWordIsTheID", {"get", "--json"}, "GET", "/v1/agents/--json", false},
        ReadCase{"GetRaw", {"get", "a1", "--json"}, "GET", "/v1/agents/a1", true},
        ReadCase{"GetEscapesTheID", {"get", "a/../b?x"}, "GET", "/v1/agents/a%2F..%2Fb%3Fx", false},
        ReadCase{"Versions", {"versions", "a1"}, "GET", "/v1/agents/a1/versions", false},
        ReadCase{"Memories", {"memories", "a1", "--json"}, "GET", "/v1/agents/a1/memories", true},
        ReadCase{
            "Invocation", {"invocation", "inv_1"}, "GET", "/v1/agent-invocations/inv_1", false},
        ReadCase{"Events",
                 {"events", "inv_1", "--json"},
                 "GET",
                 "/v1/agent-invocations/inv_1/events",
                 true},
        ReadCase{"Artifacts",
                 {"artifacts", "inv_1"},
                 "GET",
                 "/v1/agent-invocations/inv_1/artifacts",
                 false},
        ReadCase{"MemoryDelete",
                 {"memory-delete", "a1", "m1"},
                 "DELETE",
                 "/v1/agents/a1/memories/m1",
                 false},
        ReadCase{"MemoryDeleteRaw",
                 {"memory-delete", "a1", "m1", "--json"},
                 "DELETE",
                 "/v1/agents/a1/memories/m1",
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// memory-delete prints a fixed confirmation even when the reply is "not json", and get renders the
// agent's fields plus a deploy hint; both land in one out() because the runs share ctx.
TEST_F(AgentsTest, ReadsPrintThroughTheirRenderers) {
  platform.on("DELETE", "/v1/agents/a1/memories/m1", FakeReply(200, "not json"));
  platform.on("GET", "/v1/agents/a1", FakeReply(200, R"({"data":{"id":"a1","name":"n"}})"));
  ASSERT_EQ(run({"memory-delete", "a1", "m1"}), "");
  ASSERT_EQ(run({"get", "a1"}), "");
  EXPECT_EQ(out(),
            "Memory deleted.\nAgent\n  agent: a1\n  name: n\nNext:\n"
            "  orvanta agents deploy a1 --manifest agent.json\n");
}

// A missing argument gives the command's usage line, and "..", "." or an empty id is refused as
// invalid; none of these may reach the platform.
TEST_F(AgentsTest, MissingAndUnusableIDsNeverReachThePlatform) {
  const std::pair<Words, const char*> cases[] = {
      {{"get"}, "usage: orvanta agents get <agent-id> [--json]"},
      {{"versions"}, "usage: orvanta agents versions <agent-id> [--json]"},
      {{"memories"}, "usage: orvanta agents memories <agent-id> [--json]"},
      {{"memory-delete", "a1"},
       "usage: orvanta agents memory-delete <agent-id> <memory-id> [--json]"},
      {{"invocation"}, "usage: orvanta agents invocation <invocation-id> [--json]"},
      {{"events"}, "usage: orvanta agents events <invocation-id> [--json]"},
      {{"artifacts"}, "usage: orvanta agents artifacts <invocation-id> [--json]"},
      {{"get", ".."}, "invalid id \"..\""},
      {{"get", ""}, "invalid id \"\""},
      {{"memory-delete", "a1", "."}, "invalid id \".\""},
  };
  // Runs every case against the same fixture; the count check after the loop covers all of them at
  // once.
  for (const auto& [words, error] : cases) EXPECT_EQ(run(words), error);
  EXPECT_EQ(platform.requestCount(), 0u);
}

// The reply body " not found \n" is trimmed before being joined to the status, and nothing is
// printed on failure.
TEST_F(AgentsTest, PlatformErrorsAreReturnedUnchanged) {
  platform.on("GET", "/v1/agents/a1", FakeReply(404, " not found \n"));
  EXPECT_EQ(run({"get", "a1"}), "request failed with status 404: not found");
  EXPECT_EQ(out(), "");
}

// One write command and the exact request body it must produce.
struct BodyCase {
  const char* name;
  Words words;
  const char* method;
  const char* target;
  std::string body;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class AgentsBodyTest : public AgentsTest, public ::testing::WithParamInterface<BodyCase> {};

// Bodies are compared as whole strings, so key order, escaping and number formatting all matter,
// and each must be sent as application/json.
TEST_P(AgentsBodyTest, SendsTheBodyByteForByte) {
  const BodyCase& c = GetParam();
  platform.on(c.method, c.target, FakeReply(200, R"({"data":{"id":"x"}})"));
  ASSERT_EQ(run(c.words), "");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, c.method);
  EXPECT_EQ(requests[0].target, c.target);
  EXPECT_EQ(requests[0].body, c.body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

INSTANTIATE_TEST_SUITE_P(
    Create, AgentsBodyTest,
    ::testing::Values(
        BodyCase{"Private",
                 {"create", "--name", "x"},
                 "POST",
                 "/v1/agents",
                 R"({"description":"","name":"x","public_config":{},"template":"","type":"",)"
                 R"("visibility":"private"})"},
        BodyCase{"PublicFromTemplate",
                 {"create", "--name", " helper ", "--template", "hermes", "--public",
                  "--max-budget", "50credits", "--allowed-capabilities", "web.search, llm.chat,",
                  "--default-timeout", "120s", "--description", "d<>&"},
                 "POST",
                 "/v1/agents",
                 R"({"description":"d\u003c\u003e\u0026","name":" helper ",)"
                 R"("public_config":{"allowed_capabilities":["web.search","llm.chat"],)"
                 R"("default_timeout_seconds":120,"max_budget_credits":50},"template":"hermes",)"
                 R"("type":"","visibility":"public"})"},
        BodyCase{
            "PublicWithZeroBudget",
            {"create", "--name=x", "--public", "--max-budget", "0", "--allowed-capabilities=a"},
            "POST",
            "/v1/agents",
            R"({"description":"","name":"x","public_config":{"allowed_capabilities":["a"],)"
            R"("max_budget_credits":0},"template":"","type":"","visibility":"public"})"},
        BodyCase{"PrivateKeepsGivenSettings",
                 {"create", "--name", "x", "--max-budget", "2.5", "--allowed-capabilities", ","},
                 "POST",
                 "/v1/agents",
                 R"({"description":"","name":"x","public_config":{"allowed_capabilities":[],)"
                 R"("max_budget_credits":2.5},"template":"","type":"","visibility":"private"})"}),
    [](const auto& test) { return std::string(test.param.name); });

// Update sends only the fields given: with --public then --private the body says private, a name
// of two spaces is kept as typed, and " 30" still parses to 30.
INSTANTIATE_TEST_SUITE_P(
    Update, AgentsBodyTest,
    ::testing::Values(
        BodyCase{"PrivateWins",
                 {"update", "a1", "--public", "--private"},
                 "PATCH",
                 "/v1/agents/a1",
                 R"({"visibility":"private"})"},
        BodyCase{"OnlyTheBudget",
                 {"update", "a1", "--max-budget", "10", "--json"},
                 "PATCH",
                 "/v1/agents/a1",
                 R"({"public_config":{"max_budget_credits":10}})"},
        BodyCase{"TextsAsTyped",
                 {"update", "a1", "--name", "  ", "--description", "d", "--type", "hermes",
                  "--default-timeout", " 30", "--public"},
                 "PATCH",
                 "/v1/agents/a1",
                 R"({"description":"d","name":"  ","public_config":{"default_timeout_seconds":30},)"
                 R"("type":"hermes","visibility":"public"})"}),
    [](const auto& test) { return std::string(test.param.name); });

// Missing or blank input becomes {} while "null" stays null; object keys are sorted at every depth
// and 2.50 is written as 2.5. A blank --version-id is left out and a padded one is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Invoke, AgentsBodyTest,
    ::testing::Values(BodyCase{"EmptyInputByDefault",
                               {"invoke", "a1"},
                               "POST",
                               "/v1/agents/a1/invoke",
                               R"({"input":{}})"},
                      BodyCase{"BlankInput",
                               {"invoke", "a1", "--input", "  "},
                               "POST",
                               "/v1/agents/a1/invoke",
                               R"({"input":{}})"},
                      BodyCase{"NullIsSentAsNull",
                               {"invoke", "a1", "--input", "null"},
                               "POST",
                               "/v1/agents/a1/invoke",
                               R"({"input":null})"},
                      BodyCase{"InputKeysSortedAndBlankVersionDropped",
                               {"invoke", "a1", "--input",
                                R"({"b":1,"a":"<","c":{"z":2.50,"y":[]}})", "--version-id", "  "},
                               "POST",
                               "/v1/agents/a1/invoke",
                               R"({"input":{"a":"\u003c","b":1,"c":{"y":[],"z":2.5}}})"},
                      BodyCase{"VersionTrimmed",
                               {"invoke", "a1", "--version-id", " agv_1 "},
                               "POST",
                               "/v1/agents/a1/invoke",
                               R"({"input":{},"version_id":"agv_1"})"}),
    [](const auto& test) { return std::string(test.param.name); });

// A blank name gives the create usage; --public needs both a budget and at least one non-blank
// capability. Budgets must start with a finite, in-range number, timeouts with an integer. With a
// missing project directory the stat error comes before the bad --timeout is looked at. Update
// with nothing to change, or only an empty name plus --json, is refused.
TEST_F(AgentsTest, CreateAndUpdateRefusalsSendNothing) {
  const std::string createUsage =
      "usage: orvanta agents create --name hello [--type simple_workflow|hermes|openclaw] "
      "[--project ./agent-dir|agent.zip] [--description text] [--public]";
  const std::string publicUsage =
      "usage: orvanta agents create --name hello --public --max-budget 50 --allowed-capabilities "
      "image.gpt-image-2,image.task.detail";
  // The directory must exist so the --project cases reach the template conflict and timeout checks
  // rather than a stat error.
  writeFile(dir / "proj/a.py", "x");
  const std::pair<Words, std::string> cases[] = {
      {{"create"}, createUsage},
      {{"create", "--name", " \t"}, createUsage},
      {{"create", "--name", "x", "--public", "--max-budget", "50"}, publicUsage},
      {{"create", "--name", "x", "--public", "--max-budget", "50", "--allowed-capabilities", ","},
       publicUsage},
      {{"create", "--name", "x", "--public", "--allowed-capabilities", "a"}, publicUsage},
      {{"create", "--name", "x", "--max-budget", "abc"},
       "invalid --max-budget: \"abc\" does not begin with a number"},
      {{"create", "--name", "x", "--max-budget", " "},
       "invalid --max-budget: \" \" does not begin with a number"},
      {{"create", "--name", "x", "--max-budget", "nan"},
       "invalid --max-budget: \"nan\" is not a finite number"},
      {{"create", "--name", "x", "--max-budget", "-inf"},
       "invalid --max-budget: \"-inf\" is not a finite number"},
      {{"create", "--name", "x", "--max-budget", "1e400"},
       "invalid --max-budget: \"1e400\" is out of range"},
      {{"create", "--name", "x", "--default-timeout", "soon"},
       "invalid --default-timeout: \"soon\" does not begin with an integer"},
      {{"create", "--name", "x", "--template", "hermes", "--project", dir / "proj", "--public",
        "--max-budget", "5", "--allowed-capabilities", "a"},
       "--template cannot be combined with --project"},
      {{"create", "--name", "x", "--project", dir / "proj", "--timeout", "abc"},
       "invalid --timeout: \"abc\" does not begin with an integer"},
      {{"create", "--name", "x", "--project", dir / "missing", "--timeout", "abc"},
       "stat " + (dir / "missing") + ": No such file or directory"},
      {{"update"},
       "usage: orvanta agents update <agent-id> [--name hello] [--description text] [--type "
       "simple_workflow|hermes|openclaw] [--public|--private] [--max-budget 50] "
       "[--allowed-capabilities ids] [--default-timeout 120]"},
      {{"update", "a1"}, "no updates provided"},
      {{"update", "a1", "--name", "", "--json"}, "no updates provided"},
      {{"update", "a1", "--max-budget=inf"},
       "invalid --max-budget: \"inf\" is not a finite number"},
  };
  for (const auto& [words, error] : cases) EXPECT_EQ(run(words), error);
  EXPECT_EQ(platform.requestCount(), 0u);
}

// The project path " <dir>/proj/ " is trimmed and its trailing slash dropped, giving filename and
// name "proj". Files under node_modules are left out. "90s" becomes 90 and the type is copied into
// initial_version. A blank --template does not conflict with --project, yet is still sent as " ".
TEST_F(AgentsTest, CreateWithAProjectSendsItsInitialVersion) {
  platform.on("POST", "/v1/agents", FakeReply(200, R"({"data":{"id":"agent_1"}})"));
  writeFile(dir / "proj/main.py", "print(1)\n");
  writeFile(dir / "proj/node_modules/x.js", "skipped");
  ASSERT_EQ(run({"create", "--name", "x", "--type", "openclaw", "--template", " ", "--project",
                 " " + (dir / "proj") + "/ ", "--timeout", "90s"}),
            "");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body,
            R"({"description":"","initial_version":{"project":{"filename":"proj",)"
            R"("files":{"main.py":"print(1)\n"},"name":"proj"},"runtime":"e2b",)"
            R"("timeout_seconds":90,"type":"openclaw"},"name":"x","public_config":{},)"
            R"("template":" ","type":"openclaw","visibility":"private"})");
  EXPECT_EQ(
      out(),
      "Agent\n  agent: agent_1\nNext:\n  orvanta agents deploy agent_1 --manifest agent.json\n");
}

// Only a JSON object is accepted as input; arrays, strings, numbers and malformed text all fail
// with the same prefix and send nothing.
TEST_F(AgentsTest, InvokeRefusesInputsThatAreNoObject) {
  EXPECT_EQ(
      run({"invoke"}),
      "usage: orvanta agents invoke <agent-id> --input '{...}' [--version-id agv_...] [--json]");
  for (const char* input : {"[1]", "\"text\"", "3", "{bad"}) {
    std::string error = run({"invoke", "a1", "--input", input});
    EXPECT_EQ(error.rfind("invalid --input JSON: ", 0), 0u) << input << ": " << error;
  }
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Seeds are sent in order: the --memory text first, then the file's array entries, with blank
// entries dropped. The empty list in the reply renders as "No agent memories.".
TEST_F(AgentsTest, MemoryAddPostsSeedsInOrder) {
  platform.on("POST", "/v1/agents/a1/memories", FakeReply(200, R"({"data":[]})"));
  writeFile(dir / "m.json", R"(["b", " ", "c"])");
  ASSERT_EQ(run({"memory-add", "a1", "--memory", "a", "--memory-file", dir / "m.json"}), "");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"memories":[{"content":"a"},{"content":"b"},{"content":"c"}]})");
  EXPECT_EQ(out(), "No agent memories.\n");

  const char* usage =
      "usage: orvanta agents memory-add <agent-id> [--memory text] [--memory-file memories.md]";
  EXPECT_EQ(run({"memory-add"}), usage);
  // A memory that is only blank counts as no memory, so usage is returned and the request count
  // stays at the one from above.
  EXPECT_EQ(run({"memory-add", "a1", "--memory", "  "}), usage);
  EXPECT_EQ(platform.requestCount(), 1u);
}

// Templates are listed locally without contacting the platform; the text form is tab-separated,
// and the JSON form uses two-space indentation and sorted keys inside a success envelope.
TEST_F(AgentsTest, TemplatesAsTextAndAsJSON) {
  ASSERT_EQ(run({"templates"}), "");
  EXPECT_EQ(out(),
            "Available agent templates:\n"
            "  hermes\thermes\tHermes-style hosted agent with tool calling, skills, memory, "
            "Agent.md, and Kelbrin capability tools.\n"
            "  openclaw\topenclaw\tOpenClaw-style hosted agent with SOUL instructions, workspace "
            "context, skills, sessions, and memory.\n"
            "\n"
            "Create with: orvanta agents create --name helper --template hermes --json\n");
  // A separate context keeps the JSON output apart from the text output already in the fixture's
  // out().
  testing::TestContext other;
  ASSERT_TRUE(agents(other.ctx, Words{"templates", "--json"}));
  EXPECT_EQ(other.out(),
            "{\n"
            "  \"data\": [\n"
            "    {\n"
            "      \"description\": \"Hermes-style hosted agent with tool calling, skills, "
            "memory, Agent.md, and Kelbrin capability tools.\",\n"
            "      \"id\": \"hermes\",\n"
            "      \"name\": \"Hermes\",\n"
            "      \"type\": \"hermes\"\n"
            "    },\n"
            "    {\n"
            "      \"description\": \"OpenClaw-style hosted agent with SOUL instructions, "
            "workspace context, skills, sessions, and memory.\",\n"
            "      \"id\": \"openclaw\",\n"
            "      \"name\": \"OpenClaw\",\n"
            "      \"type\": \"openclaw\"\n"
            "    }\n"
            "  ],\n"
            "  \"success\": true\n"
            "}\n");
  // Neither context may have sent a request.
  EXPECT_EQ(platform.requestCount() + other.platform.requestCount(), 0u);
}

}  // namespace
}  // namespace orvanta::cli
