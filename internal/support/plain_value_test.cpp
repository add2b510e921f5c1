/*
 * Checks the three public formatters against fixed expected text: plainNumber at the edges where
 * it switches to exponent form and on non-finite values, shortestDecimal on values that never use
 * exponent form, and plainValue on scalars, nesting and key order, plus a nest 100000 levels deep.
 */
#include "internal/support/plain_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "internal/support/text.h"

namespace orvanta {
namespace {

struct NumberCase {
  double value;
  std::string text;
};

TEST(PlainNumber, ShortestDigitsWithExponentOutsideTheMiddleRange) {
  const std::vector<NumberCase> cases = {
      {0, "0"},
      {-0.0, "-0"},
      {-3, "-3"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {123456, "123456"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {-1e6, "-1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e-5, "1e-05"},
      {1.5e21, "1.5e+21"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {12345678901234567890.0, "1.2345678901234567e+19"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "NaN"},
  };
  // Streaming the expected text after the check labels which case failed.
  for (const auto& c : cases) EXPECT_EQ(plainNumber(c.value), c.text) << c.text;
}

TEST(ShortestDecimal, AlwaysPlainNotation) {
  const std::vector<NumberCase> cases = {
      {0, "0"},
      {-3, "-3"},
      {100, "100"},
      {12.5, "12.5"},
      {0.0001, "0.0001"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1e21, "1000000000000000000000"},
      {1.5e21, "1500000000000000000000"},
      {1e-7, "0.0000001"},
      {-2.5e-7, "-0.00000025"},
      {12345678901234567890.0, "12345678901234567000"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortestDecimal(c.value), c.text) << c.text;
}

TEST(PlainValue, FormsOfJSONValues) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("text with \"quotes\"")", R"(text with "quotes")"},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {"1000000", "1e+06"},
      {"-2.5", "-2.5"},
      {"12345678901234567890", "1.2345678901234567e+19"},
      {"[]", "[]"},
      {"{}", "map[]"},
      {R"([1, "a b", true, null])", "[1 a b true <nil>]"},
      {R"({"b": 1, "a": [1, 2], "B": {"z": null}})", "map[B:map[z:<nil>] a:[1 2] b:1]"},
      {R"({"\u00e9": 1, "z": 2})", "map[z:2 \u00e9:1]"},  // byte order: 0xC3 sorts after "z"
      {R"([{"k": []}, [{}], "x"])", "[map[k:[]] [map[]] x]"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(plainValue(JSON::parse(json)), text) << json;
}

TEST(PlainValue, DeepNestingNeedsNoStack) {
  const std::size_t depth = 100000;
  JSON value = JSON::array();
  // Starting from 1 with one array already made gives exactly `depth` levels, hence `depth`
  // brackets on each side of the expected text.
  for (std::size_t i = 1; i < depth; ++i) {
    JSON outer = JSON::array();
    // Moving keeps each step from copying the whole nest built so far.
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  EXPECT_EQ(plainValue(value), std::string(depth, '[') + std::string(depth, ']'));
}

}  // namespace
}  // namespace orvanta
