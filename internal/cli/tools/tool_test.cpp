// tool list, show and events against the fake platform.
#include "internal/cli/tools/tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;
using toolprotocol::ToolSpec;

// The padded kind " provision ", the padded status " degraded ", the empty kind, the mixed-case
// tag and the long ID and name exercise grouping, trimming and column padding in the list golden.
const char* catalogReply = R"({"data":[
  {"id":"web.search","name":"Web search","kind":"capability","provider":"kelbrin",
   "description":"Search the web.","tags":["web","Search"],"execution":{"type":"capability"}},
  {"id":"provisioning.cloudflare.workers.deploy.now",
   "name":"Deploy a Cloudflare worker script to the edge network now","kind":" provision ",
   "provider":"cloudflare","availability":{"status":" degraded ","reason":"maintenance"},
   "execution":{"type":"capability"}},
  {"id":"image.gpt-image-2","name":"GPT Image 2","kind":"capability","provider":"openai",
   "execution":{"type":"http","method":"POST","path":"/v1/images"}},
  {"id":"misc.echo","name":"Echo","kind":"","provider":"kelbrin","execution":{"type":"workflow"}}
]})";

class ToolCommandTest : public testing::CommandTest {
 protected:
  // Only the catalog route is scripted; any other request gets the fake platform's default reply.
  void scriptCatalog() { platform.on("GET", "/v1/tools", FakeReply(200, catalogReply)); }

  // The renderers of this folder; no reply masks.
  const toolResultTables tables = builtInToolResultTables();

  // Returns "METHOD target" for each request in the order made, so tests can check both which
  // endpoints were hit and in what sequence.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : platform.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
};

TEST_F(ToolCommandTest, ListGroupsToolsByKind) {
  scriptCatalog();
  ASSERT_TRUE(tools(ctx, Words{"list"}, tables));
  EXPECT_EQ(out(), testing::golden("internal/cli/tools/testdata/tool_list.txt"));
}

// The three outputs add up in one buffer. The provider flag " OpenAI " is trimmed and folded and
// matches "openai". An unmatched kind yields an empty array with count 0, not an error.
// "--tag=search" matches the tag "Search". The envelope fills absent fields with empty defaults,
// such as description "", policy {} and wait.supported false.
TEST_F(ToolCommandTest, ListFiltersAndEnvelope) {
  scriptCatalog();
  ASSERT_TRUE(tools(ctx, Words{"list", "--provider", " OpenAI ", "--json"}, tables));
  ASSERT_TRUE(tools(ctx, Words{"list", "--kind", "nothing", "--json"}, tables));
  ASSERT_TRUE(tools(ctx, Words{"list", "--tag=search"}, tables));
  EXPECT_EQ(out(),
            R"({"ok":true,"status":"ok","data":[{"id":"image.gpt-image-2","name":"GPT Image 2",)"
            R"("kind":"capability","provider":"openai","description":"","policy":{},)"
            R"("availability":{},"execution":{"type":"http","method":"POST","path":"/v1/images"},)"
            R"("wait":{"supported":false},"output":{}}],"meta":{"count":1}})"
            "\n"
            R"({"ok":true,"status":"ok","data":[],"meta":{"count":0}})"
            "\n"
            "CAPABILITY\n"
            "  ID                                 PROVIDER       EXECUTION    STATUS       NAME\n"
            "  web.search                         kelbrin        capability   available    "
            "Web search\n\n"
            "Filters: --provider <name> --kind <kind> --tag <tag> --query <text>\n"
            "Details: orvanta tool show <tool-id>\n"
            "Call: orvanta tool call <tool-id> --input '{}'\n");
}

// When nothing matches, a single line replaces the grouped table and its hint lines.
TEST_F(ToolCommandTest, ListWithoutMatchesSaysSo) {
  scriptCatalog();
  ASSERT_TRUE(tools(ctx, Words{"list", "--query", "no such words"}, tables));
  EXPECT_EQ(out(), "No matching tools.\n");
}

std::vector<std::string> idsOf(const std::vector<ToolSpec>& tools) {
  std::vector<std::string> ids;
  for (const ToolSpec& tool : tools) ids.push_back(tool.ID);
  return ids;
}

// "MEDIA" matches "Media" and "media" but not " media", so the tool's kind is folded but not
// trimmed while the flag is. The query reaches the ID or the execution type ("http" hits c.http)
// and the pricing text ("free tier"). An empty --query followed by -q still filters by the -q
// text. --kind and --allowed combine, so a tool must pass both.
TEST(ToolFilterTest, FiltersByEveryFlag) {
  std::vector<ToolSpec> catalog(4);
  catalog[0].ID = "a.media";
  catalog[0].Kind = "Media";
  catalog[0].Tags = {"Video"};
  catalog[1].ID = "b.media";
  catalog[1].Kind = " media";
  catalog[2].ID = "c.http";
  catalog[2].Kind = "media";
  catalog[2].Execution.Type = "HTTP";
  catalog[2].Pricing = "Free Tier";
  catalog[3].ID = "d.other";
  catalog[3].Provider = " kelbrin";
  struct Case {
    Words words;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {{}, {"a.media", "b.media", "c.http", "d.other"}},
      {{"--kind", "MEDIA"}, {"a.media", "c.http"}},
      {{"--tag", " video "}, {"a.media"}},
      {{"--query", "http"}, {"c.http"}},
      {{"-q", "free tier"}, {"c.http"}},
      {{"--query", "", "-q", "d.oth"}, {"d.other"}},
      // The tool's provider is lower-cased but not trimmed.
      {{"--provider", "kelbrin"}, {}},
      {{"--allowed", " B.Media ,d.other"}, {"b.media", "d.other"}},
      {{"--kind", "media", "--allowed", "c.http"}, {"c.http"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(idsOf(filterTools(catalog, c.words)), c.ids);
  }
}

// Provider, kind, tag, query and allow-list all fold non-ASCII letters: "über" and "ÜBER" both
// match "Über". The two empty results mark where folding stops.
TEST(ToolFilterTest, FiltersFoldLettersOfEveryScript) {
  std::vector<ToolSpec> catalog(3);
  catalog[0].ID = "de.maps";
  catalog[0].Provider = "Über";
  catalog[0].Kind = "Éclair";
  catalog[0].Tags = {"Straße"};
  catalog[1].ID = "gr.news";
  catalog[1].Name = "ΕΙΔΗΣΕΙΣ";
  catalog[2].ID = "ü.t";
  struct Case {
    Words words;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {{"--provider", "über"}, {"de.maps"}},
      {{"--provider", "ÜBER"}, {"de.maps"}},
      {{"--kind", "éclair"}, {"de.maps"}},
      {{"--tag", "STRASSE"}, {}},  // folding is by letter, not by case-insensitive matching
      {{"--tag", "STRAßE"}, {"de.maps"}},
      {{"--query", "ειδήσ"}, {}},  // accents are kept
      {{"--query", "ειδησ"}, {"gr.news"}},
      {{"--allowed", "Ü.T"}, {"ü.t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(idsOf(filterTools(catalog, c.words)), c.ids);
  }
}

TEST(ToolListTest, TheGroupHeadingIsUpperCasedInEveryScript) {
  std::vector<ToolSpec> catalog(1);
  catalog[0].ID = "x";
  catalog[0].Kind = "éclair";
  // "É" takes two bytes in UTF-8, so "ÉCLAIR\n" is 2 + 5 + 1 = 8 bytes, which is why the test
  // takes exactly eight.
  EXPECT_EQ(formatToolList(catalog).substr(0, 8), "ÉCLAIR\n");
}

TEST(ToolListTest, TerminalControlsInTheTableAreShownEscaped) {
  testing::TestContext t;
  t.platform.on("GET", "/v1/tools",
                FakeReply(200, R"({"data":[{"id":"x\u001b[2J","provider":"p\u009b1m",)"
                               R"("kind":"k\u001b]0;t\u0007","name":"n\u007f"}]})"));
  auto text = t.runCommand({"tool", "list"});
  EXPECT_EQ(text.exitStatus, 0);
  EXPECT_EQ(text.stdoutText.find('\x1b'), std::string::npos);
  // Upper-cased first, then escaped; the padding counts the text as received.
  for (const char* shown :
       {"K\\u001b]0;T\\u0007\n", "  x\\u001b[2J ", " p\\u009b1m ", " n\\u007f\n"}) {
    EXPECT_NE(text.stdoutText.find(shown), std::string::npos) << shown;
  }
}

// Fills every field the detail view prints. The reason holds angle brackets and the example holds
// an apostrophe and nested objects and arrays; the golden file pins how each of them is shown.
ToolSpec detailedTool() {
  ToolSpec tool;
  tool.ID = "image.gen";
  tool.Name = "Image generation";
  tool.Kind = "capability";
  tool.Provider = "openai";
  tool.Pricing = "2 credits per image";
  tool.Description = "Generates an image.";
  tool.Tags = {"image", "Media"};
  tool.Availability.Status = "limited";
  tool.Availability.Reason = "beta <only>";
  tool.Execution.Type = "capability";
  tool.Execution.Path = "/v1/capabilities/image.gen/invoke";
  tool.Wait.Supported = true;
  tool.Wait.PollMethod = "GET";
  tool.Wait.PollPath = "/v1/images/tasks/{job_id}";
  tool.InputExample =
      *parseJSON(R"({"prompt":"a cat's hat","n":2,"options":{"styles":["ink"],"hd":true}})");
  return tool;
}

TEST(ToolDetailTest, DetailOfAFullDescriptor) {
  // formatToolDetail ends without a newline, so one is appended before comparing with the golden
  // file.
  EXPECT_EQ(formatToolDetail(detailedTool()) + "\n",
            testing::golden("internal/cli/tools/testdata/tool_detail.txt"));
}

// A reason of only spaces is left out, an empty status is shown as "available", and a missing
// example shows as {} in both the example and the command.
TEST(ToolDetailTest, DetailWithoutExampleOrWait) {
  ToolSpec tool;
  tool.ID = "misc.echo";
  tool.Availability.Reason = "   ";
  EXPECT_EQ(formatToolDetail(tool),
            "Tool\n  id: misc.echo\n  availability: available\n"
            "Input example:\n  {}\nCommand:\n  orvanta tool call misc.echo --input '{}'");
}

// With --json the envelope carries the tool id and repeats output.next as a top-level "next".
// "get" works as a synonym for show and prints the detail view.
TEST_F(ToolCommandTest, ShowPrintsTheDetailOrTheEnvelope) {
  platform.on("GET", "/v1/tools/x.only",
              FakeReply(200, R"({"data":{"id":"x.only","output":{"next":[{"tool_id":"y"}]}}})"));
  ASSERT_TRUE(tools(ctx, Words{"show", "x.only", "--json"}, tables));
  ASSERT_TRUE(tools(ctx, Words{"get", "x.only"}, tables));
  EXPECT_EQ(out(), R"({"ok":true,"tool_id":"x.only","status":"ok","data":{"id":"x.only","name":"",)"
                   R"("kind":"","provider":"","description":"","policy":{},"availability":{},)"
                   R"("execution":{"type":"","method":"","path":""},"wait":{"supported":false},)"
                   R"("output":{"next":[{"tool_id":"y"}]}},"next":[{"tool_id":"y"}]})"
                   "\n"
                   "Tool\n  id: x.only\n  availability: available\n"
                   "Input example:\n  {}\nCommand:\n  orvanta tool call x.only --input '{}'\n");
}

// The first word after show is taken as the ID even when it looks like a flag. After the per-ID
// request, the whole catalog is read, and since neither has that ID the error says not found and
// nothing is printed.
TEST_F(ToolCommandTest, ShowTakesTheFirstWordAsTheID) {
  scriptCatalog();
  auto status = tools(ctx, Words{"show", "--json", "web.search"}, tables);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), R"(tool "--json" not found)");
  EXPECT_EQ(targets(), (std::vector<std::string>{"GET /v1/tools/--json", "GET /v1/tools"}));
  EXPECT_EQ(out(), "");
}

// Each usage error returns before any request is made. The unknown word "lists" gets the group
// usage line.
TEST_F(ToolCommandTest, UsageErrors) {
  const std::pair<Words, const char*> cases[] = {
      {{"lists"}, "usage: orvanta tool <list|show|call|schema|events>"},
      {{"show"}, "usage: orvanta tool show <tool-id> [--json]"},
      {{"call"},
       "usage: orvanta tool call <tool-id> [--input '{...}' | --input-file path] [--image-file "
       "path] [--confirm] [--wait] [--timeout 10m] [--interval 2s] [--json] [--raw]"},
      {{"events"},
       "usage: orvanta tool events <operation-id|job-id|invocation-id|media-task-id> [--json]"},
  };
  for (const auto& [words, error] : cases) {
    auto status = tools(ctx, words, tables);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ToolCommandTest, NoWordsPrintTheGroupHelp) {
  ASSERT_TRUE(tools(ctx, Words{}, tables));
  EXPECT_TRUE(out().starts_with("orvanta tool\nCanonical machine-friendly"));
}

// One events route: the ID given, the request target it must produce, and the expected output with
// and without --json.
struct EventsCase {
  const char* id;
  const char* target;
  const char* json;  // the envelope printed with --json
  const char* text;  // what is printed without it
};

// Gives gtest a readable name for each parameter in failure messages.
void PrintTo(const EventsCase& c, std::ostream* os) { *os << c.id; }

class ToolEventsTest : public ToolCommandTest, public ::testing::WithParamInterface<EventsCase> {};

// The padded ID in the --json call hits the same target as the bare one, so the ID is trimmed
// before routing.
TEST_P(ToolEventsTest, ReadsByIDPrefix) {
  const EventsCase& c = GetParam();
  const std::string body = R"({"data":{"id":"job_x","status":"running"}})";
  platform.on("GET", c.target, FakeReply(200, body));
  ASSERT_TRUE(tools(ctx, Words{"events", std::string(" ") + c.id + " ", "--json"}, tables));
  ASSERT_TRUE(tools(ctx, Words{"events", c.id}, tables));
  EXPECT_EQ(out(), std::string(c.json) + "\n" + c.text);
  EXPECT_EQ(targets(), (std::vector<std::string>{std::string("GET ") + c.target,
                                                 std::string("GET ") + c.target}));
}

// Plain output for these routes reprints the reply body indented by two spaces.
const char* reindented =
    "{\n  \"data\": {\n    \"id\": \"job_x\",\n    \"status\": \"running\"\n  }\n}\n";

// The routes are chosen by ID prefix. "job_" goes to provisioning jobs and gets a summary with a
// next step. "image_" goes to image tasks. "video_" and "sora_" both go to the same video task
// path. "Job_1" matches no prefix because the check is case-sensitive, so it falls to agent
// invocation events. The status is taken from the reply data for known routes and is "ok" for
// agent events.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, ToolEventsTest,
    ::testing::Values(
        EventsCase{"job_1", "/v1/provisioning/jobs/job_1",
                   R"({"ok":true,"tool_id":"provisioning.jobs.get","status":"running",)"
                   R"("data":{"id":"job_x","status":"running"}})",
                   "Provisioning job started\n  job: job_x\n  status: running\nNext:\n"
                   "  orvanta provision job job_x\n"},
        EventsCase{"image_1", "/v1/images/tasks/image_1",
                   R"({"ok":true,"tool_id":"image.task.detail","status":"running",)"
                   R"("data":{"id":"job_x","status":"running"}})",
                   reindented},
        EventsCase{"video_1", "/v1/videos/sora2-new/tasks/video_1",
                   R"({"ok":true,"tool_id":"video.sora2-new.detail","status":"running",)"
                   R"("data":{"id":"job_x","status":"running"}})",
                   reindented},
        EventsCase{"sora_1", "/v1/videos/sora2-new/tasks/sora_1",
                   R"({"ok":true,"tool_id":"video.sora2-new.detail","status":"running",)"
                   R"("data":{"id":"job_x","status":"running"}})",
                   reindented},
        EventsCase{"Job_1", "/v1/agent-invocations/Job_1/events",
                   R"({"ok":true,"tool_id":"agents.invocation.events","status":"ok",)"
                   R"("data":{"id":"job_x","status":"running"}})",
                   reindented}),
    [](const auto& test) { return std::string(test.param.id); });

// A null data member leaves both status and data out of the envelope. A body that is the array [1]
// is kept as data, but no status is read from it.
TEST_F(ToolCommandTest, EventsEnvelopeWithoutStatusOrData) {
  platform.on("GET", "/v1/images/tasks/image_2", FakeReply(200, R"({"data":null})"));
  platform.on("GET", "/v1/provisioning/jobs/job_2", FakeReply(200, "[1]"));
  ASSERT_TRUE(tools(ctx, Words{"events", "image_2", "--json"}, tables));
  ASSERT_TRUE(tools(ctx, Words{"events", "job_2", "--json"}, tables));
  EXPECT_EQ(out(),
            "{\"ok\":true,\"tool_id\":\"image.task.detail\"}\n"
            "{\"ok\":true,\"tool_id\":\"provisioning.jobs.get\",\"data\":[1]}\n");
}

// "inv_1" matches no known prefix and goes to agent invocation events; the failure message quotes
// the status and body, and nothing is printed.
TEST_F(ToolCommandTest, EventsRequestErrorPrintsNothing) {
  platform.on("GET", "/v1/agent-invocations/inv_1/events", FakeReply(404, "gone"));
  auto status = tools(ctx, Words{"events", "inv_1"}, tables);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "request failed with status 404: gone");
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace orvanta::cli
