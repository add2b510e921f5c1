/*
 * Tests pin down the JSON form of the tool protocol records and the helpers around them.
 * encodeJSON writes fields, readJSON reads them, JSONSchemaFromExample infers schemas from
 * examples, and action and category checks are covered too. The helpers compact and encoded turn a
 * write result into text, or into the error message in angle brackets. A failed write then shows
 * up as a readable string mismatch. readSpec parses and reads in one step and reports failures
 * through EXPECT, so the test goes on with whatever spec was filled.
 */
#include "internal/toolprotocol/protocol.h"

#include <gtest/gtest.h>

#include "internal/toolprotocol/catalog_validation.h"

namespace orvanta::toolprotocol {
namespace {

// On a writer error this returns "<message>" instead of text, so EXPECT_EQ prints why the write
// failed.
std::string compact(const JSON& value) {
  JSONWriter w;
  w.value(value);
  auto text = w.finish();
  return text ? *text : "<" + text.error().message() + ">";
}

// Works for any record type that encodeJSON accepts: ToolSpec, ToolEnvelope, ToolEvent and
// ResourceEffect below.
template <class R>
std::string encoded(const R& record) {
  auto text = encodeJSON(record);
  return text ? *text : "<" + text.error().message() + ">";
}

// EXPECT rather than ASSERT because ASSERT cannot return a value; on failure the caller gets a
// default or partly read spec.
ToolSpec readSpec(std::string_view text) {
  auto parsed = parseJSON(text);
  EXPECT_TRUE(parsed.ok()) << text;
  ToolSpec spec;
  EXPECT_TRUE(parsed && readJSON(*parsed, spec)) << text;
  return spec;
}

// An empty object as InputExample is not written, while policy, availability, execution, wait and
// output are always written, even when empty.
TEST(ToolSpecJSON, OnlyAnIDWritesEveryAlwaysMemberAndTheNestedRecords) {
  ToolSpec spec;
  spec.ID = "web.search";
  spec.InputExample = JSON::object();
  EXPECT_EQ(encoded(spec),
            R"({"id":"web.search","name":"","kind":"","provider":"","description":"",)"
            R"("policy":{},"availability":{},"execution":{"type":"","method":"","path":""},)"
            R"("wait":{"supported":false},"output":{}})");
}

// Member names are matched without regard to case (ID, NAME, Action, Description, READ_ONLY).
// Unknown members and nulls are dropped. Free-form objects come back sorted by byte order, so "B"
// precedes "a".
TEST(ToolSpecJSON, ReadThenWriteKeepsDeclaredOrderAndSortsFreeFormMembers) {
  ToolSpec spec = readSpec(R"({
    "ID": "web.search", "NAME": "Web search", "kind": "invoke", "provider": "tarvel",
    "description": "Find <&> pages\u2028now", "unknown": {"x": 1}, "endpoint": null,
    "aliases": ["ws"], "Action": "Read", "tags": ["web"], "cost_credits": 0,
    "input_example": {"a": 1.0, "B": 10, "big": 1.5e21, "tiny": 1e-7,
                      "huge": 12345678901234567890, "t": "<&>\u2028", "n": null},
    "runtime_env": {"Z_KEY": {"description": "z", "secret": true}, "A_KEY": {"Description": "a"}},
    "examples": [{"name": "one", "input": {"q": "x"}, "extra": 1}],
    "policy": {"READ_ONLY": true, "notes": null},
    "availability": null,
    "resource_effects": [{"action": "create", "resource": "db", "side_effects": true}],
    "execution": {"type": "http", "method": "GET", "path": "/v1/x/{id}", "path_params": ["id"]},
    "wait": {"supported": true, "id_paths": ["data.id"]},
    "output": {"next": [{"tool_id": "web.fetch", "command": null}]}
  })");
  EXPECT_EQ(
      encoded(spec),
      R"({"id":"web.search","name":"Web search","kind":"invoke","provider":"tarvel",)"
      R"("description":"Find \u003c\u0026\u003e pages\u2028now","aliases":["ws"],"action":"Read",)"
      R"("tags":["web"],"cost_credits":0,"input_example":{"B":10,"a":1,"big":1.5e+21,)"
      R"("huge":12345678901234567000,"n":null,"t":"\u003c\u0026\u003e\u2028","tiny":1e-7},)"
      R"("runtime_env":{"A_KEY":{"description":"a"},"Z_KEY":{"description":"z","secret":true}},)"
      R"("examples":[{"name":"one","input":{"q":"x"}}],"policy":{"read_only":true},)"
      R"("availability":{},"resource_effects":[{"action":"create","resource":"db",)"
      R"("side_effects":true}],"execution":{"type":"http","method":"GET","path":"/v1/x/{id}",)"
      R"("path_params":["id"]},"wait":{"supported":true,"id_paths":["data.id"]},)"
      R"("output":{"next":[{"tool_id":"web.fetch"}]}})");
}

// CostCredits is optional: null and absent both leave it empty, while an explicit 0 is kept and
// written.
TEST(ToolSpecJSON, CostCreditsNullOrAbsentIsNotWrittenButZeroIs) {
  EXPECT_FALSE(readSpec(R"({"id":"a","cost_credits":null})").CostCredits.has_value());
  EXPECT_FALSE(readSpec(R"({"id":"a"})").CostCredits.has_value());
  ToolSpec zero = readSpec(R"({"id":"a","cost_credits":0})");
  ASSERT_TRUE(zero.CostCredits.has_value());
  // The trailing comma checks that the zero is written in full as 0 and is not the start of a
  // longer number.
  EXPECT_NE(encoded(zero).find(R"("cost_credits":0,)"), std::string::npos);
  EXPECT_EQ(encoded(readSpec(R"({"id":"a","cost_credits":null})")).find("cost_credits"),
            std::string::npos);
}

TEST(ToolSpecJSON, OneWronglyTypedMemberFailsTheWholeReading) {
  // Each text is valid JSON with one mistyped member; the last is a bare string where an object is
  // required.
  for (const char* text : {R"({"id":"a","tags":"x"})", R"({"id":"a","wait":{"supported":"yes"}})",
                           R"({"id":"a","input":[1]})", R"({"id":"a","cost_credits":"1"})",
                           R"({"id":"a","examples":[{"input":"q"}]})", R"("a")"}) {
    auto parsed = parseJSON(text);
    ASSERT_TRUE(parsed.ok());
    ToolSpec spec;
    EXPECT_FALSE(readJSON(*parsed, spec)) << text;
  }
}

// Data is left out only when it holds no value; an empty array is still written as [].
TEST(ToolEnvelopeJSON, DataIsLeftOutOnlyWhenAbsent) {
  ToolEnvelope envelope;
  envelope.OK = true;
  envelope.ToolID = "t";
  envelope.Data = JSON::array();
  // A next entry with only its middle field set writes only "command"; empty fields are dropped.
  envelope.Next = {{"", "orvanta x", ""}};
  envelope.Meta = JSON{{"execution_type", "capability"}};
  EXPECT_EQ(encoded(envelope),
            R"({"ok":true,"tool_id":"t","data":[],"next":[{"command":"orvanta x"}],)"
            R"("meta":{"execution_type":"capability"}})");
  // A default envelope writes only the ok flag.
  EXPECT_EQ(encoded(ToolEnvelope{}), R"({"ok":false})");
  ToolEnvelope withError;
  // The third ToolError field is empty here, so only code and message appear.
  withError.Error = ToolError{"E", "m", {}};
  EXPECT_EQ(encoded(withError), R"({"ok":false,"error":{"code":"E","message":"m"}})");
}

TEST(ToolEventJSON, OnlyTheEventNameIsAlwaysWritten) {
  ToolEvent event;
  event.Event = "poll";
  EXPECT_EQ(encoded(event), R"({"event":"poll"})");
  // A JSON null held in Data is written as "data":null, unlike an absent Data; meta keys come out
  // sorted.
  event = ToolEvent{"failed", "t", "j", "failed", JSON(nullptr), JSON{{"b", 1}, {"a", 2}}, "x"};
  EXPECT_EQ(encoded(event),
            R"({"event":"failed","tool_id":"t","id":"j","status":"failed","data":null,)"
            R"("meta":{"a":2,"b":1},"error":"x"})");
}

TEST(ToolEventJSON, ReadsBackWhatItWrites) {
  // "EVENT" matches event despite its case, and the null meta is read as absent, so meta is not
  // written back.
  auto parsed = parseJSON(R"({"EVENT":"completed","tool_id":"t","data":{"x":1},"meta":null})");
  ASSERT_TRUE(parsed.ok());
  ToolEvent event;
  ASSERT_TRUE(readJSON(*parsed, event));
  EXPECT_EQ(encoded(event), R"({"event":"completed","tool_id":"t","data":{"x":1}})");
}

// Pairs an example text with the number mode and the expected compact schema.
struct SchemaCase {
  const char* example;
  ExampleNumbers numbers;
  const char* schema;
};

TEST(JSONSchemaFromExample, InfersOneSchemaPerMember) {
  // Cases one and two: strings carry their example value, numbers from parsed text are "number",
  // and an empty array gets string items. A null member is typed string. The top-level blank key "
  // " is left out. Array items follow the first element only, so "b" is ignored.
  const SchemaCase cases[] = {
      {R"({"q":"cats","limit":10,"tags":[],"opts":{"deep":true},"x":null," ":1})",
       ExampleNumbers::readFromJSON,
       R"({"additionalProperties":true,"properties":{"limit":{"type":"number"},)"
       R"("opts":{"additionalProperties":true,"properties":{"deep":{"type":"boolean"}},)"
       R"("type":"object"},"q":{"example":"cats","type":"string"},)"
       R"("tags":{"items":{"type":"string"},"type":"array"},"x":{"type":"string"}},)"
       R"("type":"object"})"},
      {R"({"items":[{"a":1},{"b":"z"}]})", ExampleNumbers::readFromJSON,
       R"({"additionalProperties":true,"properties":{"items":{"items":{"additionalProperties":)"
       R"(true,"properties":{"a":{"type":"number"}},"type":"object"},"type":"array"}},)"
       R"("type":"object"})"},
      {R"({" name ":"x","o":{" ":5}})", ExampleNumbers::readFromJSON,
       R"({"additionalProperties":true,"properties":{"name":{"example":"x","type":"string"},)"
       R"("o":{"additionalProperties":true,"properties":{" ":{"type":"number"}},)"
       R"("type":"object"}},"type":"object"})"},
      {"null", ExampleNumbers::readFromJSON,
       R"({"additionalProperties":true,"properties":{},"type":"object"})"},
      {"{}", ExampleNumbers::readFromJSON,
       R"({"additionalProperties":true,"properties":{},"type":"object"})"},
  };
  for (const auto& c : cases) {
    auto example = parseJSON(c.example);
    ASSERT_TRUE(example.ok()) << c.example;
    EXPECT_EQ(compact(JSONSchemaFromExample(*example, c.numbers)), c.schema) << c.example;
  }
}

TEST(JSONSchemaFromExample, ProgramBuiltIntegersAreIntegersAndParsedOnesNumbers) {
  // With builtByProgram, the whole number 120 becomes "integer" while 0.5 stays "number".
  JSON built = JSON{{"command", "pwd"}, {"timeout_seconds", 120}, {"ratio", 0.5}};
  EXPECT_EQ(compact(JSONSchemaFromExample(built, ExampleNumbers::builtByProgram)),
            R"({"additionalProperties":true,"properties":{"command":{"example":"pwd",)"
            R"("type":"string"},"ratio":{"type":"number"},"timeout_seconds":{"type":"integer"}},)"
            R"("type":"object"})");
  auto parsed = parseJSON(R"({"n":5,"m":-5})");
  ASSERT_TRUE(parsed.ok());
  // Without a mode argument, parsed whole numbers, negative ones too, are typed "number".
  EXPECT_EQ(compact(JSONSchemaFromExample(*parsed)),
            R"({"additionalProperties":true,"properties":{"m":{"type":"number"},)"
            R"("n":{"type":"number"}},"type":"object"})");
}

TEST(JSONSchemaFromExample, AnExampleNestedThousandsOfLevelsDeepIsDescribed) {
  // Each of the 9000 array levels must appear in the schema, and the innermost object must still
  // be described.
  const std::size_t depth = 9000;
  auto example = parseJSON(R"({"a":)" + std::string(depth, '[') + R"({"b":1})" +
                           std::string(depth, ']') + "}");
  ASSERT_TRUE(example.ok());
  std::string schema = compact(JSONSchemaFromExample(*example));
  std::size_t arrays = 0;
  // Searching again from at+1 counts every match without finding the same one twice.
  for (std::size_t at = 0; (at = schema.find(R"("type":"array")", at)) != std::string::npos; ++at) {
    ++arrays;
  }
  EXPECT_EQ(arrays, depth);
  EXPECT_NE(schema.find(R"("properties":{"b":{"type":"number"}})"), std::string::npos);
}

TEST(NormalizeAction, TrimsLowerCasesAndKeepsOnlyTheActionWords) {
  // NormalizeAction trims spaces, tabs and newlines and lower-cases the text. It returns "" for
  // anything outside the action words, such as "deploys" or the spaced "in voke".
  const std::pair<const char*, const char*> cases[] = {
      {" Deploy ", "deploy"},       {"DEPLOY", "deploy"}, {"deploys", ""}, {"", ""},
      {"\tcomplete\n", "complete"}, {"tarvel", "tarvel"}, {"in voke", ""},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(foundation::NormalizeAction(text), want) << text;
  }
  // ValidAction takes the text as it is, with no trimming or case folding.
  EXPECT_TRUE(foundation::ValidAction("lease"));
  EXPECT_FALSE(foundation::ValidAction("Lease"));
  EXPECT_FALSE(foundation::ValidAction(" lease"));
  EXPECT_EQ(foundation::actionWords().size(), 11u);
}

TEST(ValidCategory, IsExactAndCaseSensitive) {
  // Categories match only exactly: case, surrounding spaces and the empty string all fail.
  EXPECT_EQ(validCategories().size(), 12u);
  EXPECT_TRUE(ValidCategory("agent-services"));
  EXPECT_TRUE(ValidCategory("discovery-tool-protocol"));
  EXPECT_FALSE(ValidCategory("Agent-Services"));
  EXPECT_FALSE(ValidCategory(" agent-services"));
  EXPECT_FALSE(ValidCategory(""));
}

TEST(ResourceEffectJSON, WritesOnlyWhatIsSet) {
  // Unlike ToolSpec, a default ResourceEffect has no always-written members and encodes as an
  // empty object.
  foundation::ResourceEffect effect;
  EXPECT_EQ(encoded(effect), "{}");
  effect.Action = "delete";
  effect.Destructive = true;
  EXPECT_EQ(encoded(effect), R"({"action":"delete","destructive":true})");
}

}  // namespace
}  // namespace orvanta::toolprotocol
