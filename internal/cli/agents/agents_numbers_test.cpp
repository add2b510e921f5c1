/*
 * Table-driven checks of the two leading-number readers. Each case pairs a typed text with the
 * value read or with the exact error message, so the wording of errors is pinned as well as the
 * values.
 */
#include "internal/cli/agents/agents_numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanta::cli {
namespace {

// Covers where reading stops: at a second point ("1.5.3"), at an inner blank ("\t7 8"), and before
// an 'e' that has no exponent digits ("1e", "3e-").
TEST(AgentsNumbers, DecimalReadsTheLongestNumberAtTheStart) {
  const std::pair<const char*, double> cases[] = {
      {"50", 50},    {"  50credits", 50}, {"1.5.3", 1.5},   {".5", 0.5},
      {"5.", 5},     {"+2", 2},           {"-0.25", -0.25}, {"1e3", 1000},
      {"1e", 1},     {"2E-2x", 0.02},     {"\t7 8", 7},     {"0", 0},
      {"1e+2", 100}, {"3e-", 3},
  };
  for (const auto& [text, value] : cases) {
    auto read = leadingDecimal(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message();
    EXPECT_EQ(*read, value) << text;
  }
}

// One case for each refusal: text with no numeric beginning, a non-finite word in any case or
// after a sign, and a value beyond the range of a double.
TEST(AgentsNumbers, DecimalRefusesWhatIsNoFiniteNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "\"abc\" does not begin with a number"},
      {" ", "\" \" does not begin with a number"},
      {".", "\".\" does not begin with a number"},
      {"-", "\"-\" does not begin with a number"},
      {"nan", "\"nan\" is not a finite number"},
      {" -Inf", "\" -Inf\" is not a finite number"},
      {"infinity", "\"infinity\" is not a finite number"},
      {"NaN(1)", "\"NaN(1)\" is not a finite number"},
      {"1e999", "\"1e999\" is out of range"},
  };
  for (const auto& [text, error] : cases) {
    auto read = leadingDecimal(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), error);
  }
}

// The int64 maximum still reads, and one more fails with the out-of-range message instead of
// wrapping.
TEST(AgentsNumbers, IntegerReadsDigitsAtTheStart) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"90", 90},
      {"90s", 90},
      {"1.5", 1},
      {" 120", 120},
      {"-3", -3},
      {"+4", 4},
      {"9223372036854775807", 9223372036854775807},
  };
  for (const auto& [text, value] : cases) {
    auto read = leadingInteger(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(*read, value) << text;
  }
  const std::pair<const char*, const char*> failures[] = {
      {"abc", "\"abc\" does not begin with an integer"},
      {".5", "\".5\" does not begin with an integer"},
      {"", "\"\" does not begin with an integer"},
      {"9223372036854775808", "\"9223372036854775808\" is out of range"},
  };
  for (const auto& [text, error] : failures) {
    auto read = leadingInteger(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), error);
  }
}

}  // namespace
}  // namespace orvanta::cli
