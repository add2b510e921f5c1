/*
 * Checks the renderer and mask tables after addAgentsToolResults has been applied on top of the
 * built-in tables. The printed helper passes a body through the renderer table for one tool id. It
 * returns either the captured stdout or the error message prefixed with "error: ", so both
 * outcomes compare as plain strings.
 */
#include "internal/cli/agents/tool_renderers.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/cli/tools/tool_results.h"
#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

toolResultTables withAgentsResults() {
  toolResultTables tables = builtInToolResultTables();
  addAgentsToolResults(tables);
  return tables;
}

class AgentsToolRenderersTest : public ::testing::Test {
 protected:
  // What a tool call of this id prints as text, or the error it answers.
  std::string printed(const std::string& toolID, const std::string& body) {
    CapturedConsole console;
    Status status = tables.renderers.print(console, toolID, "", body);
    return status ? console.stdoutText() : "error: " + status.error().message();
  }

  const toolResultTables tables = withAgentsResults();
};

// An empty data list prints each tool's empty-list line. Tool ids match exactly, so a different
// case or a trailing space falls through to generic re-indented JSON.
TEST_F(AgentsToolRenderersTest, AgentAndSupabaseRepliesPrintAsText) {
  const std::string empty = R"({"data":[]})";
  struct Case {
    const char* toolID;
    const char* text;
  } cases[] = {
      {"agents.list", "No agents.\n"},
      {"agents.versions.list", "No agent versions.\n"},
      {"agents.invocations.list", "No agent versions.\n"},
      {"agents.memories.list", "No agent memories.\n"},
      {"agents.invocation.events", "No agent events.\n"},
      {"agents.invocation.artifacts", "No agent artifacts.\n"},
      {"supabase.projects.list", "No Supabase projects.\n"},
      {"supabase.project.api_keys", "No Supabase API keys.\n"},
      // Not listed: the body re-indented.
      {"Agents.list", "{\n  \"data\": []\n}\n"},
      {"agents.list ", "{\n  \"data\": []\n}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.toolID, empty), c.text) << c.toolID;
}

// A keys reply in a shape no renderer knows is masked at any depth, matching the key name
// regardless of case, and then pretty-printed; "sk_abcdefghijklmnop" becomes "sk_abc...mnop". A
// reply that is not JSON is refused.
TEST_F(AgentsToolRenderersTest, UnknownAPIKeyRepliesAreMaskedOrRefused) {
  EXPECT_EQ(printed("supabase.project.api_keys",
                    R"({"data":{"nested":[{"API_KEY":"sk_abcdefghijklmnop"}]}})"),
            "{\n  \"data\": {\n    \"nested\": [\n      {\n        \"API_KEY\": "
            "\"sk_abc...mnop\"\n      }\n    ]\n  }\n}\n");
  EXPECT_EQ(printed("supabase.project.api_keys", "key=sk_abcdefghijklmnop"),
            "error: refusing to print unredacted Supabase API keys; use --reveal only when you "
            "intentionally need full key values");
  // Other tools print what is not JSON unchanged.
  EXPECT_EQ(printed("agents.list", "not json"), "not json\n");
}

// The mask exists only under the exact keys tool id. It masks JSON, returns nullopt for text it
// cannot parse, and carries the text shown in place of a withheld error body.
TEST_F(AgentsToolRenderersTest, OnlyTheAPIKeysToolIsMasked) {
  const toolReplyMaskEntry* keys = tables.masks.find("supabase.project.api_keys");
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->mask(R"({"api_key":"sk_abcdefghijklmnop"})"), R"({"api_key":"sk_abc...mnop"})");
  EXPECT_EQ(keys->mask("api_key=sk_abcdefghijklmnop"), std::nullopt);
  EXPECT_EQ(keys->withheldBody, "(reply body withheld: it may hold API keys)");
  for (const char* other : {"supabase.projects.list", "agents.list", "Supabase.project.api_keys"}) {
    EXPECT_EQ(tables.masks.find(other), nullptr) << other;
  }
}

}  // namespace
}  // namespace orvanta::cli
