/*
 * Tests decodeYAMLValue: how plain, quoted and block scalars resolve, the order and texts of
 * mapping keys, aliases, failure texts with their lines, the alias-expansion and nesting limits,
 * and streams of several documents.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "internal/dynamicservice/yaml_value.h"

namespace orvanta::dynamicservice {
namespace {

// A failed decode fails the test and answers null, so later expectations compare against null
// instead of touching a missing value.
JSON toJSON(std::string_view yaml) {
  auto value = decodeYAMLValue(yaml);
  EXPECT_TRUE(value) << yaml << ": " << value.error().message();
  return value ? std::move(*value) : JSON();
}

// Empty when the text decodes, so a test can expect "" for accepted input.
std::string failure(std::string_view yaml) {
  auto value = decodeYAMLValue(yaml);
  return value ? "" : value.error().message();
}

TEST(YAMLValues, PlainScalarsFollowTheCoreSchema) {
  // Each item becomes one list entry. "yes", "on" and "off" stay texts, "012" is decimal 12,
  // "1_000" and "1e400" stay texts, and 2^63 becomes an unsigned number.
  const char* items[] = {
      "yes",   "on",      "off",  "true",  "True",  "FALSE", "~",
      "null",  "",        "''",   "\"1\"", "012",   "0o17",  "0x1F",
      "-5",    "1e3",     "1.50", ".5",    "-.Inf", "1_000", "9223372036854775808",
      "1e400", "!!str 5", "! 6"};
  std::string yaml;
  for (const char* item : items) yaml += std::string("- ") + item + "\n";
  JSON list = toJSON(yaml);
  ASSERT_TRUE(list.is_array());
  const JSON expected =
      JSON::array({"yes",   "on",    "off", true, true,      false,   nullptr,
                   nullptr, nullptr, "",    "1",  12,        15,      31,
                   -5,      1000.0,  1.5,   0.5,  -INFINITY, "1_000", 9223372036854775808ull,
                   "1e400", "5",     "6"});
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i], expected[i]) << i;
  EXPECT_TRUE(std::isnan(toJSON(".nan").get<double>()));
  // Block scalars are texts even when their content looks like an integer or a boolean, and they
  // keep their final line break.
  EXPECT_EQ(toJSON("a: |\n  12\nb: >\n  true\n"), JSON({{"a", "12\n"}, {"b", "true\n"}}));
}

TEST(YAMLValues, MappingsKeepTheirOrderAndTakeKeySourceTexts) {
  // The key 200 is an integer scalar, yet it keeps its source text as the object key; "on: off"
  // stays two texts.
  JSON map = toJSON("b: 1\na: {on: off}\n200: ok\n");
  ASSERT_TRUE(map.is_object());
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "200"}));
  EXPECT_EQ(map["a"]["on"], "off");
}

TEST(YAMLValues, AliasesShareTheirAnchor) {
  JSON doc = toJSON("base: &b {type: object}\nuse: [*b, *b]\n");
  EXPECT_EQ(doc["use"][1]["type"], "object");
}

TEST(YAMLText, FailuresNameTheirLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"id: a\nid: b\n", "yaml: line 2: mapping key \"id\" already defined at line 1"},
      {"id: a\n'id': b\n", "yaml: line 2: mapping key \"id\" already defined at line 1"},
      {"a: &x [1, *x]\n", "yaml: line 1: alias *x refers to a node that contains it"},
      {"a: *nope\n", "yaml: line 1: unknown anchor \"nope\" referenced"},
      {"? [a]\n: b\n", "yaml: line 1: a mapping key must be a scalar"},
      {"name: \"abc\n", "yaml: line 1, column 8: double-quoted scalar without closing quote"},
  };
  for (const auto& [yaml, message] : cases) EXPECT_EQ(failure(yaml), message) << yaml;
}

TEST(YAMLText, AnAliasBombIsRefusedQuickly) {
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) bomb += std::string(i ? ", " : "") + "*" + char(c - 1);
    bomb += "]\n";
  }
  EXPECT_EQ(failure(bomb), "yaml: line 6: aliases expand the document past 1000000 nodes");
}

TEST(YAMLText, NestingIsBoundedAlsoThroughAliases) {
  // Exactly maxYAMLDepth levels are accepted and one more fails. An unclosed run of 100000
  // brackets fails on depth as well.
  const std::string deepest = std::string(maxYAMLDepth, '[') + std::string(maxYAMLDepth, ']');
  EXPECT_EQ(failure(deepest), "");
  const std::string tooDeep = "[" + deepest + "]";
  EXPECT_EQ(failure(tooDeep), "yaml: line 1: nesting is deeper than 10000 levels");
  EXPECT_EQ(failure(std::string(100000, '[')), "yaml: line 1: nesting is deeper than 10000 levels");
  const std::string half = std::string(6000, '[') + std::string(6000, ']');
  EXPECT_EQ(failure("a: &a " + half + "\nb: " + std::string(5000, '[') + "*a" +
                    std::string(5000, ']') + "\n"),
            "yaml: line 2: nesting is deeper than 10000 levels");
}

TEST(YAMLText, KeepsTheFirstDocumentAndChecksTheRest) {
  // Only the first document is returned, but an unclosed quote in the second still fails. An empty
  // stream or a comment alone decodes to null.
  EXPECT_EQ(toJSON("a: 1\n---\nb: 2\n"), JSON({{"a", 1}}));
  EXPECT_NE(failure("a: 1\n---\nb: \"x\n"), "");
  EXPECT_TRUE(toJSON("").is_null());
  EXPECT_TRUE(toJSON("# only a comment\n").is_null());
}

}  // namespace
}  // namespace orvanta::dynamicservice
