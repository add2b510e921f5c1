/*
 * Checks that indentJSON keeps each token's text while re-laying out white space, answers nullopt
 * for any invalid text, and handles deep nesting. The nesting tests cover 10000 accepted levels
 * and refused deeper input, with no recursion.
 */
#include <gtest/gtest.h>

#include "internal/support/json.h"

namespace orvanta {
namespace {

TEST(IndentJSON, ReindentsTokensKeepingTheirText) {
  struct Case {
    const char* name;
    std::string text;
    std::string indented;
  };
  const Case cases[] = {
      {"one member", R"({"a":1})", "{\n  \"a\": 1\n}"},
      {"empty containers", "[ ] ", "[] "},
      {"empty object inside", R"({"a" : { } , "b":[ ]})", "{\n  \"a\": {},\n  \"b\": []\n}"},
      {"nested", R"([1,[2,{"x":[]}]])",
       "[\n  1,\n  [\n    2,\n    {\n      \"x\": []\n    }\n  ]\n]"},
      {"leading white space dropped, trailing kept", " \n\t{\"a\":\t1}\r\n \t",
       "{\n  \"a\": 1\n}\r\n \t"},
      {"scalar", "  1.50E+3 ", "1.50E+3 "},
      {"duplicate keys and order kept", R"({"b":1,"a":2,"b":3})",
       "{\n  \"b\": 1,\n  \"a\": 2,\n  \"b\": 3\n}"},
      {"escapes and invalid bytes kept verbatim", "[\"\\u003c\\/\\ud800\xff\"]",
       "[\n  \"\\u003c\\/\\ud800\xff\"\n]"},
      {"white space inside strings kept", R"(["a , b : c"])", "[\n  \"a , b : c\"\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indentJSON(c.text), std::optional<std::string>(c.indented)) << c.name;
  }
  // With a tab as the indent, depth two gets two tabs, and the closing bracket returns to depth
  // one.
  EXPECT_EQ(indentJSON(R"({"a":[1]})", "\t"), "{\n\t\"a\": [\n\t\t1\n\t]\n}");
}

TEST(IndentJSON, AnswersNothingForInvalidText) {
  const std::string cases[] = {
      "", "  ", "{", "[1,]", R"({"a":1,})", "01", "[1] [2]", "{'a':1}", "\"a\tb\"", "nul", "[1]x",
  };
  for (const auto& text : cases) EXPECT_EQ(indentJSON(text), std::nullopt) << text;
}

TEST(IndentJSON, DeepNestingNeitherRecursesNorWritesItAllOut) {
  // A million unclosed brackets are refused rather than overflowing the stack.
  EXPECT_EQ(indentJSON(std::string(1000000, '[')), std::nullopt);
  const std::string deepest = std::string(10000, '[') + std::string(10000, ']');
  auto indented = indentJSON(deepest, "");
  ASSERT_TRUE(indented.has_value());
  EXPECT_EQ(indented->size(), deepest.size() + 2 * 9999);  // a newline before each inner bracket
  // One level deeper than 10000 is refused, even though the text is otherwise balanced.
  EXPECT_EQ(indentJSON("[" + deepest + "]"), std::nullopt);
}

}  // namespace
}  // namespace orvanta
