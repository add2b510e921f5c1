// tool schema against the fake platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/cli/tools/tool.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;
using testing::golden;

// Covers a capability, an empty type, http, a repeated web.search ID, workflow, local and an
// upper-case "Capability", so the tests can check that neither format dedupes, sorts or case-folds
// execution types.
const char* mixedCatalog = R"({"data":[
  {"id":"web.search","execution":{"type":"capability"}},
  {"id":"image.gen","execution":{"type":""}},
  {"id":"misc.http","execution":{"type":"http","method":"GET","path":"/v1/x"}},
  {"id":"web.search","name":"again","execution":{"type":"capability"}},
  {"id":"wf.run","execution":{"type":"workflow","path":"/v1/wf"}},
  {"id":"x.local","execution":{"type":"local"}},
  {"id":"caps.upper","execution":{"type":"Capability"}}
]})";

// Holds only a non-capability tool, which gives a capability function without an enum.
const char* httpCatalog = R"({"data":[
  {"id":"misc.http","execution":{"type":"http","method":"GET","path":"/v1/x"}}
]})";

class ToolSchemaTest : public testing::CommandTest {
 protected:
  // Scripts the fake platform's reply to the catalog request.
  void catalog(const char* reply) { platform.on("GET", "/v1/tools", FakeReply(200, reply)); }
  // Puts the subcommand word in front and runs it through the tools dispatcher with empty result
  // tables.
  Status schema(Words words) {
    words.insert(words.begin(), "schema");
    return tools(ctx, words, toolResultTables{});
  }
};

TEST_F(ToolSchemaTest, OpenAIEnumKeepsCatalogOrderAndDuplicates) {
  catalog(mixedCatalog);
  ASSERT_TRUE(schema({}));
  EXPECT_EQ(out(), golden("internal/cli/tools/testdata/schema_openai.json"));
}

// "OpenAI" passes because the format is lower-cased before it is compared.
TEST_F(ToolSchemaTest, OpenAIWithoutCapabilitiesHasNoEnumAndLocalToolsFollow) {
  catalog(httpCatalog);
  ASSERT_TRUE(schema({"--include-local", "--format", "OpenAI"}));
  EXPECT_EQ(out(), golden("internal/cli/tools/testdata/schema_openai_local.json"));
}

// Free-form JSON as the system writes it (members sorted).
std::string written(const JSON& value) {
  // The default writer is compact and sorts members, so comparing two values written this way
  // ignores the member order in the golden file.
  JSONWriter w;
  w.value(value);
  return *w.finish();
}

TEST(ToolSchemaDefinitionsTest, EmptyCatalogGivesTheSingleDefinitionWithoutEnum) {
  // An empty catalog has no capability IDs, so its first definition must equal the golden one
  // built from httpCatalog, whose only tool is http and adds nothing to the enum.
  JSON definitions = openAIToolDefinitions({}, false);
  JSON expected = *parseJSON(golden("internal/cli/tools/testdata/schema_openai_local.json"));
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_EQ(written(definitions[0]), written(expected[0]));
  EXPECT_EQ(localOpenAIToolDefinitions().size(), 4u);
}

TEST_F(ToolSchemaTest, TarvelListsTheDescriptorsAndTheLocalTools) {
  catalog(httpCatalog);
  // This checks the --flag=value form and upper-case format. The allow-list matches nothing, yet
  // the local descriptors still appear because they are appended after filtering.
  ASSERT_TRUE(schema({"--format=TARVEL", "--allowed", "nothing.here", "--include-local"}));
  EXPECT_EQ(out(), golden("internal/cli/tools/testdata/schema_tarvel_local.json"));
}

TEST(ToolSchemaDefinitionsTest, LocalShellSchemaByteForByte) {
  std::vector<toolprotocol::ToolSpec> locals = localTarvelToolSpecs();
  ASSERT_EQ(locals.size(), 4u);
  // The test pins the schema inferred from the shell example byte for byte.
  EXPECT_EQ(written(locals[0].InputSchema),
            R"({"additionalProperties":true,"properties":{"command":{"example":"pwd",)"
            R"("type":"string"},"timeout_seconds":{"type":"integer"}},"type":"object"})");
}

// All seven IDs come back in catalog order, including the repeat and the non-capability types.
TEST_F(ToolSchemaTest, TarvelListsEveryExecutionType) {
  catalog(mixedCatalog);
  ASSERT_TRUE(schema({"--format", "tarvel", "--json"}));
  auto envelope = parseJSON(out());
  ASSERT_TRUE(envelope);
  std::vector<std::string> ids;
  for (const JSON& tool : (*envelope)["data"]) ids.push_back(tool["id"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"web.search", "image.gen", "misc.http", "web.search",
                                           "wf.run", "x.local", "caps.upper"}));
}

TEST_F(ToolSchemaTest, AllowedIsTrimmedAndCaseInsensitiveAndJSONIsOneLine) {
  catalog(mixedCatalog);
  // " Web.Search" still matches, so both web.search copies survive. misc.http also survives the
  // filter but is not a capability, so the enum holds only the two web.search entries.
  ASSERT_TRUE(schema({"--allowed", " Web.Search,misc.http", "--json"}));
  EXPECT_EQ(out(),
            R"({"ok":true,"status":"ok","data":[{"function":{"description":"Call an allowed )"
            R"(Kelbrin capability. Use this for image, video, web, finance, agents, provisioning, )"
            R"(and other platform abilities.","name":"kelbrin_capability","parameters":)"
            R"({"properties":{"capability_id":{"enum":["web.search","web.search"],)"
            R"("type":"string"},"input":{"type":"object"}},"required":["capability_id",)"
            R"("input"],"type":"object"}},"type":"function"}],"meta":{"format":"openai"}})"
            "\n");
}

// With nothing allowed and no local tools, data is an empty array rather than being omitted.
TEST_F(ToolSchemaTest, AllowedNamingNothingGivesAnEmptyTarvelList) {
  catalog(mixedCatalog);
  ASSERT_TRUE(schema({"--format", "tarvel", "--allowed", "none.of.these", "--json"}));
  EXPECT_EQ(out(), R"({"ok":true,"status":"ok","data":[],"meta":{"format":"tarvel"}})"
                   "\n");
}

// "json" is not a format, and "open ai" keeps its inner space after trimming. A request count of
// zero shows that validation runs before the catalog is read.
TEST_F(ToolSchemaTest, UnknownFormatsFailWithoutARequest) {
  for (const Words& words : {Words{"--format", "json"}, Words{"--format=open ai"}}) {
    Status status = schema(words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "--format must be openai or tarvel");
  }
  EXPECT_EQ(platform.requestCount(), 0u);
}

// The returned message is the catalog endpoint's failure, and nothing reaches the console.
TEST_F(ToolSchemaTest, CatalogErrorsAreAnswered) {
  platform.on("GET", "/v1/tools", FakeReply(500, "down"));
  platform.on("GET", "/v1/capabilities", FakeReply(500, "down too"));
  Status status = schema({});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "request failed with status 500: down");
  EXPECT_EQ(out(), "");
}

// The result keeps input order: "c" is listed before " b " in the allow-list, yet B still comes
// first. "Ü.T" matching "ü.t" shows that folding covers non-ASCII letters.
TEST(ToolSchemaDefinitionsTest, FilterAllowedTools) {
  std::vector<toolprotocol::ToolSpec> tools(3);
  tools[0].ID = "a";
  tools[1].ID = "B";
  tools[2].ID = "c";
  auto ids = [](const std::vector<toolprotocol::ToolSpec>& list) {
    std::vector<std::string> out;
    for (const auto& tool : list) out.push_back(tool.ID);
    return out;
  };
  EXPECT_EQ(ids(filterAllowedTools(tools, {})), (std::vector<std::string>{"a", "B", "c"}));
  EXPECT_EQ(ids(filterAllowedTools(tools, {"c", " b "})), (std::vector<std::string>{"B", "c"}));
  tools[0].ID = "ü.t";
  EXPECT_EQ(ids(filterAllowedTools(tools, {"Ü.T"})), (std::vector<std::string>{"ü.t"}));
}

}  // namespace
}  // namespace orvanta::cli
