/*
 * Pins the exact text of every agent renderer. Parameterised suites, one per reply kind, run each
 * RenderCase through a single TEST_P. Each case names a formatter, a reply body, and either the
 * full expected text or nullopt for a refusal, and its name becomes the test name. The fixture
 * fixes the local time zone so that timestamp columns are predictable. Plain tests then cover the
 * invocation titles, formatAny, and the printers' choice of output through a captured console.
 */
#include "internal/cli/agents/agents_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/scoped_time_zone.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using formatter = std::optional<std::string> (*)(std::string_view);

// A formatter pointer lets one table mix renderers of different record kinds.
struct RenderCase {
  const char* name;
  formatter format;
  std::string body;
  std::optional<std::string> text;  // nullopt: not recognised
};

// GoogleTest calls this to describe a parameter in failure messages, so a failing case is shown by
// its name.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

// Local time is "XST", five and a half hours east of UTC.
class AgentsRenderTest : public ::testing::TestWithParam<RenderCase> {
 private:
  // Constructed with each test, so every case sees the same offset: 10:00Z appears as 15:30 in the
  // timestamp columns.
  testing::ScopedTimeZone zone_{"XST-5:30"};
};

// Presence is compared first, and the produced text is printed when a refusal was expected. The
// value comparison runs only when both sides hold text.
TEST_P(AgentsRenderTest, RendersOrRefusesTheReply) {
  const RenderCase& c = GetParam();
  std::optional<std::string> text = c.format(c.body);
  ASSERT_EQ(text.has_value(), c.text.has_value()) << text.value_or("");
  if (c.text) {
    EXPECT_EQ(*text, *c.text);
  }
}

// Each label is padded to its width of 28, 22, 16, 10 or 12 and followed by one blank, so AGENT is
// followed by 24 blanks. The last label is unpadded, and the line ends in a newline.
const std::string listHeader =
    "AGENT                        NAME                   TYPE             VISIBILITY STATUS       "
    "LATEST\n";

// Refusals cover null, missing or object data, text that is not JSON, and an id of the wrong type.
// Padding counts code points: "Zoë's helper" is 12 of them and takes 11 blanks to fill 22 plus the
// separator. A 23-byte name is cut to 21 characters ending in "...", while a 22-byte name stays
// whole. Empty columns before the last are still padded, which leaves trailing blanks. A
// 24-character type overflows its 16 and pushes the rest of the row right, keeping one blank.
INSTANTIATE_TEST_SUITE_P(
    AgentsList, AgentsRenderTest,
    ::testing::Values(
        RenderCase{"Empty", formatAgentsListResponse, R"({"data":[]})", "No agents."},
        RenderCase{"DataNull", formatAgentsListResponse, R"({"data":null})", std::nullopt},
        RenderCase{"DataMissing", formatAgentsListResponse, R"({"ok":true})", std::nullopt},
        RenderCase{"ObjectInsteadOfList", formatAgentsListResponse, R"({"data":{"id":"a"}})",
                   std::nullopt},
        RenderCase{"NotJson", formatAgentsListResponse, "oops", std::nullopt},
        RenderCase{"WrongMemberType", formatAgentsListResponse, R"({"data":[{"id":5}]})",
                   std::nullopt},
        RenderCase{"PaddedByCodePoints", formatAgentsListResponse,
                   R"({"data":[{"id":"agent_1","name":"Zoë's helper","type":"openclaw",)"
                   R"("visibility":"private","status":"active","latest_version_id":"agv_1"}]})",
                   listHeader +
                       "agent_1                      Zoë's helper           openclaw         "
                       "private    active       agv_1"},
        RenderCase{"NameOf23BytesIsCut", formatAgentsListResponse,
                   R"({"data":[{"id":"agent_2","name":"abcdefghijklmnopqr stuv","type":"hermes",)"
                   R"("visibility":"public"}]})",
                   listHeader +
                       "agent_2                      abcdefghijklmnopqr...  hermes           "
                       "public                  "},
        RenderCase{"NameOf22BytesIsWhole", formatAgentsListResponse,
                   R"({"data":[{"id":"a","name":"abcdefghijklmnopqrstuv"}]})",
                   listHeader +
                       "a                            abcdefghijklmnopqrstuv                  "
                       "                        "},
        RenderCase{
            "LongTypePushesTheRow", formatAgentsListResponse,
            R"({"data":[{"id":"agent_3","name":"ééééééééééé","type":"simple_workflow_extended",)"
            R"("visibility":"v","status":"s","latest_version_id":"l"}]})",
            listHeader +
                "agent_3                      ééééééééééé            simple_workflow_extended "
                "v          s            l"}),
    [](const auto& test) { return std::string(test.param.name); });

// Description and created_at are decoded but never shown, and a zero budget has no row. A blank ID
// " " is recognised, and its field row vanishes. It still lands in the deploy hint, giving three
// blanks between "deploy" and "--manifest". An empty ID, a numeric ID, a list for data, and a text
// where capabilities expect a list all refuse the reply.
INSTANTIATE_TEST_SUITE_P(
    OneAgent, AgentsRenderTest,
    ::testing::Values(
        RenderCase{"WithVersionAndPublicConfig", formatAgentResponse,
                   R"({"data":{"id":"agent_1","name":"helper","description":"not shown",)"
                   R"("type":"hermes","visibility":"public","status":"active",)"
                   R"("latest_version_id":"agv_2","public_config":{"max_budget_credits":50,)"
                   R"("allowed_capabilities":["web.search","llm.chat"]},)"
                   R"("created_at":"2026-03-01T10:00:00Z"}})",
                   "Agent\n"
                   "  agent: agent_1\n"
                   "  name: helper\n"
                   "  type: hermes\n"
                   "  visibility: public\n"
                   "  status: active\n"
                   "  latest version: agv_2\n"
                   "  max budget: 50 credits\n"
                   "  allowed capabilities: web.search,llm.chat\n"
                   "Next:\n"
                   "  orvanta agents invoke agent_1 --input '{}'"},
        RenderCase{"WithoutVersionGetsTheDeployHint", formatAgentResponse,
                   R"({"data":{"id":"agent_1","public_config":{"max_budget_credits":0}}})",
                   "Agent\n"
                   "  agent: agent_1\n"
                   "Next:\n"
                   "  orvanta agents deploy agent_1 --manifest agent.json"},
        RenderCase{"BlankIDIsRecognised", formatAgentResponse, R"({"data":{"id":" "}})",
                   "Agent\nNext:\n  orvanta agents deploy   --manifest agent.json"},
        RenderCase{"EmptyID", formatAgentResponse, R"({"data":{"id":""}})", std::nullopt},
        RenderCase{"IDOfWrongType", formatAgentResponse, R"({"data":{"id":7}})", std::nullopt},
        RenderCase{"ListInsteadOfObject", formatAgentResponse, R"({"data":[]})", std::nullopt},
        RenderCase{"CapabilitiesOfWrongType", formatAgentResponse,
                   R"({"data":{"id":"a","public_config":{"allowed_capabilities":"x"}}})",
                   std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The widths are 28, 8, 16, 10 and 12, with ENTRYPOINT last and unpadded.
const std::string versionsHeader =
    "VERSION                      NUMBER   TYPE             RUNTIME    BUILD        ENTRYPOINT\n";

// The single view leaves out a zero number, while the table writes "v0". A fractional version and
// a list manifest refuse the reply. The entrypoint is cut at 40: its first 37 characters, "python
// -m agent.main --config setting", plus "...".
INSTANTIATE_TEST_SUITE_P(
    Versions, AgentsRenderTest,
    ::testing::Values(
        RenderCase{"OneVersion", formatAgentVersionResponse,
                   R"({"data":{"id":"agv_1","agent_id":"agent_1","version":3,"type":"openclaw",)"
                   R"("runtime":"e2b","build_status":"ready","entrypoint":"python main.py",)"
                   R"("timeout_seconds":120,"manifest":{"x":1}}})",
                   "Agent version\n"
                   "  version: agv_1\n"
                   "  agent: agent_1\n"
                   "  number: v3\n"
                   "  type: openclaw\n"
                   "  runtime: e2b\n"
                   "  build: ready\n"
                   "  entrypoint: python main.py\n"
                   "  timeout: 120s\n"
                   "Next:\n"
                   "  orvanta agents invoke agent_1 --input '{}'"},
        RenderCase{"NumberZeroHasNoRow", formatAgentVersionResponse,
                   R"({"data":{"id":"agv_1","agent_id":"a","version":0}})",
                   "Agent version\n  version: agv_1\n  agent: a\nNext:\n"
                   "  orvanta agents invoke a --input '{}'"},
        RenderCase{"FractionForAnInteger", formatAgentVersionResponse,
                   R"({"data":{"id":"agv_1","version":1.5}})", std::nullopt},
        RenderCase{"ManifestNotAnObject", formatAgentVersionResponse,
                   R"({"data":{"id":"agv_1","manifest":[1]}})", std::nullopt},
        RenderCase{"EmptyList", formatAgentVersionsResponse, R"({"data":[]})",
                   "No agent versions."},
        RenderCase{"ListWritesNumberZeroAndCutsTheEntrypoint", formatAgentVersionsResponse,
                   R"({"data":[{"id":"agv_1","version":0,"type":"openclaw","runtime":"e2b",)"
                   R"("build_status":"ready",)"
                   R"("entrypoint":"python -m agent.main --config settings/production.yaml"}]})",
                   versionsHeader +
                       "agv_1                        v0       openclaw         e2b        ready  "
                       "      python -m agent.main --config setting..."}),
    [](const auto& test) { return std::string(test.param.name); });

// The charged total of 3 wins over the cost of 2, and input is never shown. Output is sorted,
// indented JSON with '<' escaped, and text output appears quoted. Trailing blank lines of stdout
// vanish, blank stdout and null output give no block, and 1300 x's become 1197 plus "...". The
// hint and the running title need the exact lowercase status. A zero charge falls back to the
// runtime cost of 2.5. A missing id or a text input refuses the reply.
INSTANTIATE_TEST_SUITE_P(
    Invocations, AgentsRenderTest,
    ::testing::Values(
        RenderCase{"SucceededWithEverything", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","agent_id":"agent_1","version_id":"agv_1",)"
                   R"("status":"succeeded","duration_ms":1500,"total_charged_credits":3,)"
                   R"("cost_credits":2,"output":{"b":[1,2],"a":"x<"},"stdout":"hello\n\n",)"
                   R"("stderr":"warn","input":{"q":1},"sandbox_id":"sb_1"}})",
                   "Agent invocation succeeded\n"
                   "  invocation: inv_1\n"
                   "  agent: agent_1\n"
                   "  version: agv_1\n"
                   "  status: succeeded\n"
                   "  duration: 1500ms\n"
                   "  charged: 3 credits\n"
                   "  sandbox: sb_1\n"
                   "Output:\n"
                   "  {\n"
                   "    \"a\": \"x\\u003c\",\n"
                   "    \"b\": [\n"
                   "      1,\n"
                   "      2\n"
                   "    ]\n"
                   "  }\n"
                   "Stdout:\n"
                   "  hello\n"
                   "Stderr:\n"
                   "  warn"},
        RenderCase{"RunningGetsTheHint", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","status":"running"}})",
                   "Agent invocation running\n  invocation: inv_1\n  status: running\nNext:\n"
                   "  orvanta agents invocation inv_1"},
        RenderCase{"QueuedGetsTheHint", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","status":"queued"}})",
                   "Agent invocation running\n  invocation: inv_1\n  status: queued\nNext:\n"
                   "  orvanta agents invocation inv_1"},
        RenderCase{"StatusInCapitalsIsNotRunning", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","status":"RUNNING"}})",
                   "Agent invocation\n  invocation: inv_1\n  status: RUNNING"},
        RenderCase{"RuntimeCostWhenNothingCharged", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","status":"failed","total_charged_credits":0,)"
                   R"("cost_credits":2.5,"error":"boom"}})",
                   "Agent invocation failed\n  invocation: inv_1\n  status: failed\n"
                   "  runtime cost: 2.5 credits\n  error: boom"},
        RenderCase{"TextOutputIsQuotedJson", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","status":"timeout","output":"hi"}})",
                   "Agent invocation failed\n  invocation: inv_1\n  status: timeout\n"
                   "Output:\n  \"hi\""},
        RenderCase{"NullOutputAndBlankStdoutShowNoBlocks", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","status":"canceled","output":null,"stdout":" \n\t "}})",
                   "Agent invocation failed\n  invocation: inv_1\n  status: canceled"},
        RenderCase{
            "LongStdoutIsCut", formatAgentInvocationResponse,
            R"({"data":{"id":"inv_1","stdout":")" + std::string(1300, 'x') + R"("}})",
            "Agent invocation\n  invocation: inv_1\nStdout:\n  " + std::string(1197, 'x') + "..."},
        RenderCase{"EmptyID", formatAgentInvocationResponse, R"({"data":{"status":"running"}})",
                   std::nullopt},
        RenderCase{"InputNotAnObject", formatAgentInvocationResponse,
                   R"({"data":{"id":"inv_1","input":"x"}})", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Memory times show in local time, so 10:00Z appears as 15:30. A blank updated_at falls back to
// created_at, and a memory with neither leaves its column blank. Content is folded and cut at 80:
// "word ", 72 w's and "...". Event summaries are cut at 90, a null payload prints "null", and an
// unparseable created_at passes through. The 20-digit integer comes back as 12345678901234567000.
// The artifact path keeps 25 characters plus "...". A text sequence, a list payload and object
// data all refuse the reply.
INSTANTIATE_TEST_SUITE_P(
    Lists, AgentsRenderTest,
    ::testing::Values(
        RenderCase{"NoMemories", formatAgentMemoriesResponse, R"({"data":[]})",
                   "No agent memories."},
        RenderCase{"Memories", formatAgentMemoriesResponse,
                   R"({"data":[{"id":"mem_1","updated_at":"2026-03-01T10:00:00Z",)"
                   R"("created_at":"2026-01-01T10:00:00Z","content":"Prefer primary sources.\n)"
                   R"(\n  Cite them."},{"id":"mem_2","updated_at":" ",)"
                   R"("created_at":"2026-02-01T00:00:00Z","content":"x"},{"id":"mem_3"},)"
                   R"({"id":"mem_4","content":")" +
                       std::string("word ") + std::string(150, 'w') + R"("}]})",
                   "MEMORY                       UPDATED          CONTENT\n"
                   "mem_1                        2026-03-01 15:30 Prefer primary sources. Cite "
                   "them.\n"
                   "mem_2                        2026-02-01 05:30 x\n"
                   "mem_3                                         \n"
                   "mem_4                                         word " +
                       std::string(72, 'w') + "..."},
        RenderCase{"NoEvents", formatAgentEventsResponse, R"({"data":[]})", "No agent events."},
        RenderCase{"Events", formatAgentEventsResponse,
                   R"({"data":[{"id":"ev_1","sequence":1,"event_type":"tool_call",)"
                   R"("created_at":"2026-03-01T10:00:00Z","payload":{"a":1}},)"
                   R"({"sequence":2,"event_type":"note","payload":null},)"
                   R"({"sequence":3,"event_type":"step","payload":{"tool":"web.search",)"
                   R"("args":{"q":"orvanta agents","limit":5},)"
                   R"("result":{"items":[{"title":"A"},{"title":"B"}]}}},)"
                   R"({"sequence":4,"event_type":"numbers","created_at":"soon",)"
                   R"("payload":{"big":12345678901234567890,"i":1000000,"n":1e21,"s":1e-7}}]})",
                   "SEQ      TYPE                     CREATED          SUMMARY\n"
                   "1        tool_call                2026-03-01 15:30 { \"a\": 1 }\n"
                   "2        note                                      null\n"
                   "3        step                                      { \"args\": { \"limit\": "
                   "5, \"q\": \"orvanta agents\" }, \"result\": { \"items\": [ { \"title\": "
                   "\"A\"...\n"
                   "4        numbers                  soon             { \"big\": "
                   "12345678901234567000, \"i\": 1000000, \"n\": 1e+21, \"s\": 1e-7 }"},
        RenderCase{"EventSequenceAsText", formatAgentEventsResponse,
                   R"({"data":[{"sequence":"1"}]})", std::nullopt},
        RenderCase{"EventPayloadAsList", formatAgentEventsResponse, R"({"data":[{"payload":[1]}]})",
                   std::nullopt},
        RenderCase{"NoArtifacts", formatAgentArtifactsResponse, R"({"data":[]})",
                   "No agent artifacts."},
        RenderCase{
            "Artifacts", formatAgentArtifactsResponse,
            R"({"data":[{"id":"art_1","content_type":"application/pdf",)"
            R"("path":"reports/2026/march/summary-final.pdf","url":"https://files.test/a"}]})",
            "ARTIFACT                     TYPE               PATH                         "
            "URL\n"
            "art_1                        application/pdf    reports/2026/march/summar... "
            "https://files.test/a"},
        RenderCase{"ArtifactsAsObject", formatAgentArtifactsResponse, R"({"data":{}})",
                   std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The persona is trimmed, and "# Hi\n" counts as 5 bytes. A skill without files is still named,
// and two project files show as a count. A null persona has no row, while a numeric model prints
// as 4. A 100-character persona becomes 77 characters plus "...". A missing agent_id and a file
// whose content is a number both refuse the reply.
INSTANTIATE_TEST_SUITE_P(
    Soul, AgentsRenderTest,
    ::testing::Values(
        RenderCase{"Everything", formatAgentSoulResponse,
                   R"({"data":{"agent_id":"agent_1","version_id":"agv_2","version":2,)"
                   R"("template":"hermes","timeout_seconds":300,"manifest":{"persona":)"
                   R"(" Careful researcher ","model":"gpt-x"},"agent_md":"# Hi\n",)"
                   R"("skills":[{"name":"alpha","files":{"SKILL.md":"a"}},{"name":"research"}],)"
                   R"("memories":[{"id":"m1","content":"x"}],)"
                   R"("project_files":{"a.py":"","b.py":""}}})",
                   "Agent soul\n"
                   "  agent: agent_1\n"
                   "  version: agv_2\n"
                   "  number: v2\n"
                   "  template: hermes\n"
                   "  timeout: 300s\n"
                   "  persona: Careful researcher\n"
                   "  model: gpt-x\n"
                   "  Agent.md: 5 bytes\n"
                   "  skills: alpha,research\n"
                   "  memories: 1\n"
                   "  project files: 2\n"
                   "Next:\n"
                   "  orvanta agents soul agent-md set agent_1 ./Agent.md\n"
                   "  orvanta agents soul skill set agent_1 <name> ./skills/<name>\n"
                   "  orvanta agents invoke agent_1 --input '{}'"},
        RenderCase{"NullPersonaAndEmptyAgentMD", formatAgentSoulResponse,
                   R"({"data":{"agent_id":"a","manifest":{"persona":null,"model":4},)"
                   R"("agent_md":""}})",
                   "Agent soul\n"
                   "  agent: a\n"
                   "  model: 4\n"
                   "  Agent.md: 0 bytes\n"
                   "Next:\n"
                   "  orvanta agents soul agent-md set a ./Agent.md\n"
                   "  orvanta agents soul skill set a <name> ./skills/<name>\n"
                   "  orvanta agents invoke a --input '{}'"},
        RenderCase{"LongPersonaIsCut", formatAgentSoulResponse,
                   R"({"data":{"agent_id":"a","manifest":{"persona":")" + std::string(100, 'p') +
                       R"("}}})",
                   "Agent soul\n  agent: a\n  persona: " + std::string(77, 'p') +
                       "...\n  Agent.md: 0 bytes\nNext:\n"
                       "  orvanta agents soul agent-md set a ./Agent.md\n"
                       "  orvanta agents soul skill set a <name> ./skills/<name>\n"
                       "  orvanta agents invoke a --input '{}'"},
        RenderCase{"EmptyAgentID", formatAgentSoulResponse, R"({"data":{"version_id":"v"}})",
                   std::nullopt},
        RenderCase{"SkillFilesOfWrongType", formatAgentSoulResponse,
                   R"({"data":{"agent_id":"a","skills":[{"name":"x","files":{"SKILL.md":1}}]}})",
                   std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Only the six exact lowercase statuses map to a specific title. A capital letter, a leading blank
// or empty text gives the bare one.
TEST(AgentsOutput, InvocationTitles) {
  const std::pair<const char*, const char*> cases[] = {
      {"succeeded", "Agent invocation succeeded"},
      {"failed", "Agent invocation failed"},
      {"timeout", "Agent invocation failed"},
      {"canceled", "Agent invocation failed"},
      {"queued", "Agent invocation running"},
      {"running", "Agent invocation running"},
      {"Succeeded", "Agent invocation"},
      {" running", "Agent invocation"},
      {"", "Agent invocation"},
  };
  for (const auto& [status, title] : cases) EXPECT_EQ(agentInvocationTitle(status), title);
}

TEST(AgentsOutput, FormatAnyWritesSortedEscapedJSON) {
  auto value = parseJSON(R"({"z":[true,null],"a":{"k":"<&>"},"e":{}})");
  ASSERT_TRUE(value);
  EXPECT_EQ(formatAny(*value),
            "{\n  \"a\": {\n    \"k\": \"\\u003c\\u0026\\u003e\"\n  },\n  \"e\": {},\n"
            "  \"z\": [\n    true,\n    null\n  ]\n}");
  EXPECT_EQ(formatAny(JSON()), "null");
}

// With json the body is printed as received, plus a newline. Without json, a recognised reply
// prints its text, an unrecognised JSON reply is re-indented, and a body that is not JSON is
// echoed. The memory-delete printer ignores the body unless json is set.
TEST(AgentsOutput, PrintersChooseBetweenBodyTextAndIndentedJSON) {
  const std::string list = R"({"data":[]})";
  const std::string odd = R"({"data":{"x":1}})";
  struct Case {
    void (*print)(Console&, std::string_view, bool);
    std::string body;
    bool json;
    std::string printed;
  } cases[] = {
      {printAgentsListResponse, list, true, list + "\n"},
      {printAgentsListResponse, list, false, "No agents.\n"},
      {printAgentsListResponse, odd, false, "{\n  \"data\": {\n    \"x\": 1\n  }\n}\n"},
      {printAgentEventsResponse, list, false, "No agent events.\n"},
      {printAgentEventsResponse, "not json", false, "not json\n"},
      {printAgentSoulResponse, odd, true, odd + "\n"},
      {printAgentMemoryDeleteResponse, "not json", false, "Memory deleted.\n"},
      {printAgentMemoryDeleteResponse, R"({"data":{"deleted":true}})", true,
       "{\"data\":{\"deleted\":true}}\n"},
  };
  // A fresh console per case keeps output from earlier cases out of the comparison, and stderr
  // must stay empty every time.
  for (const Case& c : cases) {
    CapturedConsole console;
    c.print(console, c.body, c.json);
    EXPECT_EQ(console.stdoutText(), c.printed) << c.body;
    EXPECT_EQ(console.stderrText(), "");
  }
}

}  // namespace
}  // namespace orvanta::cli
