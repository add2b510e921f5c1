/*
 * Checks rawMember against a table in which each case's text is searched for "data". The answer
 * must be that member's bytes exactly as written, or no answer at all.
 */
#include <gtest/gtest.h>

#include "internal/support/json.h"

namespace orvanta {
namespace {

TEST(RawMember, AnswersTheRawBytesOfTheLastMatchingTopLevelMember) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string_view> data;
  };
  using std::nullopt;
  // Values keep their spelling and escapes, while keys are decoded before an ASCII-only
  // case-insensitive compare. Nested members, longer names and any text that is not a valid
  // top-level object all answer nothing.
  const Case cases[] = {
      {"object", R"({"ok":true,"data": {"a" : [1, 2]} })", R"({"a" : [1, 2]})"},
      {"scalar kept as written", R"({"data":1.50E+2})", "1.50E+2"},
      {"string kept escaped", R"({"data":"a\u0041"})", R"("a\u0041")"},
      {"false counts", R"({"data":false})", "false"},
      {"null answered as text", R"({"data":null})", "null"},
      {"case-insensitive", R"({"DaTa":[]})", "[]"},
      {"last one wins", R"({"data":1,"Data":2,"other":3})", "2"},
      {"last one wins even when null", R"({"data":1,"data":null})", "null"},
      {"escaped key", R"({"d\u0061ta":"x"})", R"("x")"},
      {"escaped key with case", R"({"\u0044ATA":7})", "7"},
      {"nested members ignored", R"({"x":{"data":1}})", nullopt},
      {"no member", R"({"datum":1})", nullopt},
      {"longer name", R"({"data2":1})", nullopt},
      {"non-ASCII folding is not ASCII case", "{\"dat\xc3\xa0\":1}", nullopt},
      {"list", R"([{"data":1}])", nullopt},
      {"top-level null", "null", nullopt},
      {"top-level string", R"("data")", nullopt},
      {"invalid JSON", R"({"data":1,})", nullopt},
      {"trailing garbage", R"({"data":1} x)", nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawMember(c.text, "data"), c.data) << c.name;
  }
}

}  // namespace
}  // namespace orvanta
