/*
 * Exercises parseJSON and isValidJSON: rejected texts with their exact error messages, accepted
 * white space and the deepest allowed nesting, the numeric kind each literal gets, string escapes
 * and the replacement of ill-formed Unicode, how replacements survive a write through JSONWriter,
 * and where a repeated key ends up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "internal/support/json.h"

namespace orvanta {
namespace {

// Builds depth opening brackets followed by as many closing ones. 10000 levels parse, and 10001
// fail with the max-depth message.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJSON, RejectsWhatTheStrictGrammarForbids) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Each case must fail parseJSON with exactly this message. Leading zeros, a lone minus, comments
  // and single quotes are all grammar errors.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {" \t\r\n", "unexpected end of JSON input"},
      {"[1,2", "unexpected end of JSON input"},
      {R"({"a":"b)", "unexpected end of JSON input"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"01", "invalid character '1' after top-level value"},
      {"[-01]", "invalid character '1' after array element"},
      {"-", "unexpected end of JSON input"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.", "unexpected end of JSON input"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
      {"tru", "unexpected end of JSON input"},
      {"trUe", "invalid character 'U' in literal true (expecting 'u')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {std::string("\"\x01\""), "invalid character '\\x01' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\u12G4")", "invalid character 'G' in \\u hexadecimal character escape"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"[1] x", "invalid character 'x' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"/* c */ 1", "invalid character '/' looking for beginning of value"},
      {"\xc3\xa9", "invalid character '\xc3\x83' looking for beginning of value"},
      {"\x85", "invalid character '\\u0085' looking for beginning of value"},
      {"\f1", "invalid character '\\f' looking for beginning of value"},
      {nested(10001), "invalid character '[' exceeded max depth"},
      {"1e400", "json: number 1e400 is out of range"},
  };
  for (const auto& c : cases) {
    auto parsed = parseJSON(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error().message(), c.error) << c.text;
    // 1e400 is grammatical. Only the tree builder rejects it, because numberValue answers nothing
    // when strtod overflows to infinity. isValidJSON only walks the grammar, so it accepts the
    // text.
    if (c.text != "1e400") {
      EXPECT_FALSE(isValidJSON(c.text)) << c.text;
    }
  }
  EXPECT_TRUE(isValidJSON("1e400"));  // valid text, only too large for a double
}

TEST(ParseJSON, ReadsValuesWithWhiteSpaceAround) {
  // White space before and after the value is skipped. 1 reads as unsigned and -2 as a signed
  // integer.
  auto parsed = parseJSON(" \r\n\t{\"a\": [1, -2, 2.5, true, false, null, \"s\"], \"b\": {}} \n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  const JSON& v = *parsed;
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v["a"].size(), 7u);
  EXPECT_TRUE(v["a"][0].is_number_unsigned());
  EXPECT_TRUE(v["a"][1].is_number_integer());
  EXPECT_TRUE(v["a"][2].is_number_float());
  EXPECT_EQ(v["a"][6], "s");
  EXPECT_TRUE(v["b"].is_object());
  EXPECT_TRUE(isValidJSON(nested(10000)));
  EXPECT_TRUE(parseJSON(nested(10000)).ok());
}

TEST(ParseJSON, NumbersKeepTheirKind) {
  struct Case {
    const char* text;
    JSON::value_t type;
    double value;
  };
  // Non-negative integer literals read as unsigned and negative ones as signed, each while it fits
  // in 64 bits; one past either end falls back to a double. A fraction or an exponent always gives
  // a double, even in 1.0. 1e-400 underflows to 0 and is accepted, unlike an overflow, and
  // 4.9e-324 rounds to the smallest subnormal, which compares equal to 5e-324.
  const Case cases[] = {
      {"0", JSON::value_t::number_unsigned, 0},
      {"18446744073709551615", JSON::value_t::number_unsigned, 18446744073709551615.0},
      {"18446744073709551616", JSON::value_t::number_float, 18446744073709551616.0},
      {"-9223372036854775808", JSON::value_t::number_integer, -9223372036854775808.0},
      {"-9223372036854775809", JSON::value_t::number_float, -9223372036854775809.0},
      {"1.0", JSON::value_t::number_float, 1},
      {"1E3", JSON::value_t::number_float, 1000},
      {"-0.0", JSON::value_t::number_float, -0.0},
      {"1e-400", JSON::value_t::number_float, 0},
      {"4.9e-324", JSON::value_t::number_float, 5e-324},
  };
  for (const auto& c : cases) {
    auto parsed = parseJSON(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed->type(), c.type) << c.text;
    EXPECT_EQ(parsed->get<double>(), c.value) << c.text;
  }
  // "-0" is an integer literal, but numberValue turns a zero read after a minus into the double
  // -0.0 so that the sign survives.
  auto negativeZero = parseJSON("-0");
  ASSERT_TRUE(negativeZero.ok());
  EXPECT_TRUE(std::signbit(negativeZero->get<double>()));
}

TEST(ParseJSON, DecodesEscapesAndReplacesWhatIsNotUnicode) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud800")", "\xef\xbf\xbd"},
      {R"("\udc00\ud800x")", "\xef\xbf\xbd\xef\xbf\xbdx"},
      {R"("\ud800\u0041")",
       "\xef\xbf\xbd"
       "A"},
      {R"("\ud800\ud83d\ude00")", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {"\"a\xff"
       "b\"",
       "a\xef\xbf\xbd"
       "b"},
      {"\"\xe2\x82\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"\"\xf0\x9f\x98\x80\x80\"", "\xf0\x9f\x98\x80\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    auto parsed = parseJSON(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed->get<std::string>(), c.decoded) << c.text;
  }
}

TEST(ParseJSON, InvalidUtf8RoundTripsAsReplacementCharacter) {
  // Once read, the replacement is a well-formed U+FFFD, which is written as it
  // is; only bytes that are still invalid are written as \ufffd.
  auto parsed = parseJSON("{\"k\xff\":\"v\xc3\"}");
  ASSERT_TRUE(parsed.ok());
  JSONWriter w;
  // The parsed tree goes in through value() and the raw byte through string(), so one output shows
  // both cases side by side.
  w.beginArray().value(*parsed).string("\xff").endArray();
  auto out = w.finish();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, "[{\"k\xef\xbf\xbd\":\"v\xef\xbf\xbd\"},\"\\ufffd\"]");
}

TEST(ParseJSON, RepeatedKeyActsAsWrittenLast) {
  // Below indexedObjectSize members, the repeat is found by a linear scan. The earlier "a" is
  // erased and the new one appended, so "b" becomes first and the size stays 2.
  auto small = parseJSON(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(small.ok());
  ASSERT_EQ(small->size(), 2u);
  EXPECT_EQ(small->begin().key(), "b");
  EXPECT_EQ((*small)["a"], 3);

  // 100 members exceed indexedObjectSize (32), so the repeated k5 is found through the key set. It
  // still moves to the end with its new value.
  std::string text = "{";
  for (int i = 0; i < 100; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += R"("k5":"last"})";
  auto large = parseJSON(text);
  ASSERT_TRUE(large.ok());
  EXPECT_EQ(large->size(), 100u);
  EXPECT_EQ(large->get_ref<const JSON::object_t&>().back().first, "k5");
  EXPECT_EQ((*large)["k5"], "last");
}

}  // namespace
}  // namespace orvanta
