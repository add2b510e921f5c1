/*
 * Tests pin down the duration helpers: saturating conversion of whole units at the exact edges of
 * the nanosecond range, parsing with its exact error texts, standard and progress formatting,
 * round trips through format and parse, and nearest-multiple rounding that saturates instead of
 * overflowing. Each test walks a table and tags a failure with its input.
 */
#include "internal/support/duration.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "internal/support/cancellation.h"
#include "internal/support/clock.h"
#include "internal/testsupport/fake_clock.h"

namespace orvanta {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::FakeClock;

// The ends of the nanosecond range; kMax is 2562047h47m16.854775807s, a little over 292 years of
// 365 days.
constexpr Duration kMax{std::numeric_limits<std::int64_t>::max()};
constexpr Duration kMin{std::numeric_limits<std::int64_t>::min()};

// kMax holds 9223372036.854775807 seconds, so 9223372036 s is the last whole second that fits and
// 9223372037 s saturates; in milliseconds the edge is 9223372036854. On the negative side the cast
// of Duration::min truncates toward zero to -9223372036854 ms, so -9223372036855 ms is the first
// count below it.
TEST(SaturatingDuration, WholeUnitsPastTheClockSaturate) {
  constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* name;
    Duration converted;
    Duration expected;
  } cases[] = {
      {"zero seconds", saturatingDuration(seconds(0)), Duration(0)},
      {"largest whole seconds", saturatingDuration(seconds(9223372036)),
       Duration(9223372036000000000)},
      {"one second more", saturatingDuration(seconds(9223372037)), kMax},
      {"largest seconds", saturatingDuration(seconds(int64Max)), kMax},
      {"most negative whole seconds", saturatingDuration(seconds(-9223372036)),
       Duration(-9223372036000000000)},
      {"one second less", saturatingDuration(seconds(-9223372037)), kMin},
      {"most negative seconds", saturatingDuration(seconds(int64Min)), kMin},
      {"largest whole milliseconds", saturatingDuration(milliseconds(9223372036854)),
       Duration(9223372036854000000)},
      {"one millisecond more", saturatingDuration(milliseconds(9223372036855)), kMax},
      {"largest milliseconds", saturatingDuration(milliseconds(int64Max)), kMax},
      {"one millisecond less than the least", saturatingDuration(milliseconds(-9223372036855)),
       kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(c.converted, c.expected) << c.name;
}

// A saturated time-out is a deadline that never comes in practice, however
// far the clock has run.
TEST(SaturatingDuration, GivesAFarDeadline) {
  constexpr auto year = hours(24 * 365);
  // Counts at, just past and far past the last whole second that fits; the last two saturate to
  // kMax.
  for (std::int64_t count : {std::int64_t{9223372036}, std::int64_t{9223372037},
                             std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(count);
    FakeClock clock;
    clock.advance(10 * year);
    Cancellation bounded =
        Cancellation::never(clock).withTimeout(saturatingDuration(seconds(count)));
    EXPECT_FALSE(bounded.done());
    // If the time-out is counted from when it was set, about 42 of its roughly 292 years are left
    // after these 250, well above the 25 checked.
    clock.advance(250 * year);
    EXPECT_FALSE(bounded.done());
    ASSERT_TRUE(bounded.remaining());
    EXPECT_GT(*bounded.remaining(), 25 * year);
  }
}

// Digits below one nanosecond are cut, not rounded: "1.9999999999ns" gives 1. "0.3333333333h" is
// 0.3333333333 × 3600e9 = 1199999999880 ns. The last four rows are the two ends of the range, in
// nanoseconds and in hours, minutes and seconds.
TEST(ParseDuration, AcceptsTheDurationSyntax) {
  const std::vector<std::pair<std::string, Duration>> cases = {
      {"0", Duration(0)},
      {"+0", Duration(0)},
      {"-0", Duration(0)},
      {"0s", Duration(0)},
      {"1h30m", minutes(90)},
      {"1.5h", minutes(90)},
      {"1m30s", seconds(90)},
      {"90s", seconds(90)},
      {".5s", milliseconds(500)},
      {"5.s", seconds(5)},
      {"-1s", seconds(-1)},
      {"+1s", seconds(1)},
      {"-0.5ms", microseconds(-500)},
      {"300ms", milliseconds(300)},
      {"1us", microseconds(1)},
      {"1\u00b5s", microseconds(1)},
      {"1\u03bcs", microseconds(1)},
      {"7ns", Duration(7)},
      {"2h45m30.5s", hours(2) + minutes(45) + milliseconds(30500)},
      {"1s1s", seconds(2)},
      {"1.000000001s", Duration(1000000001)},
      {"0.3333333333h", Duration(1199999999880)},
      {"1.9999999999ns", Duration(1)},
      {"0.1234567891234567891234567891s", Duration(123456789)},
      {"00000000000000000000001s", seconds(1)},
      {"9223372036854775807ns", kMax},
      {"-9223372036854775808ns", kMin},
      {"2562047h47m16.854775807s", kMax},
      {"-2562047h47m16.854775808s", kMin},
  };
  for (const auto& [text, expected] : cases) {
    Result<Duration> parsed = parseDuration(text);
    ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message();
    EXPECT_EQ(parsed->count(), expected.count()) << text;
  }
}

// Overflow of a part or of the running sum is "invalid duration": each part of
// "9223372036854775807ns1ns" fits but the total does not. In these cases the quoted unknown unit
// runs from the end of a number to the next digit or dot, so blanks and "e" show up inside it.
TEST(ParseDuration, RejectsWithTheExactError) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"(time: invalid duration "")"},
      {"+", R"(time: invalid duration "+")"},
      {"-", R"(time: invalid duration "-")"},
      {".", R"(time: invalid duration ".")"},
      {".s", R"(time: invalid duration ".s")"},
      {"-.s", R"(time: invalid duration "-.s")"},
      {"+-1s", R"(time: invalid duration "+-1s")"},
      {" 5s", R"(time: invalid duration " 5s")"},
      {"s", R"(time: invalid duration "s")"},
      {"5", R"(time: missing unit in duration "5")"},
      {"5m5", R"(time: missing unit in duration "5m5")"},
      {"1.5.5s", R"(time: missing unit in duration "1.5.5s")"},
      {"5y", R"(time: unknown unit "y" in duration "5y")"},
      {"5 s", R"(time: unknown unit " s" in duration "5 s")"},
      {"5s ", R"(time: unknown unit "s " in duration "5s ")"},
      {"5S", R"(time: unknown unit "S" in duration "5S")"},
      {"1e3s", R"(time: unknown unit "e" in duration "1e3s")"},
      {"1s\t", R"(time: unknown unit "s\t" in duration "1s\t")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"-9223372036854775809ns", R"(time: invalid duration "-9223372036854775809ns")"},
      {"2562048h", R"(time: invalid duration "2562048h")"},
      {"99999999999999999999ns", R"(time: invalid duration "99999999999999999999ns")"},
      {"9223372036854775807ns1ns", R"(time: invalid duration "9223372036854775807ns1ns")"},
      {"-9223372036854775808ns1ns", R"(time: invalid duration "-9223372036854775808ns1ns")"},
      {"9223372036854775808ns9223372036854775808ns",
       R"(time: invalid duration "9223372036854775808ns9223372036854775808ns")"},
  };
  for (const auto& [text, message] : cases) {
    Result<Duration> parsed = parseDuration(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().message(), message);
  }
}

// Below a microsecond prints ns, below a millisecond µs, below a second ms, then seconds with
// minutes and hours in front once reached, zero middle parts kept as in "1h0m5s". Fractions keep
// only the digits needed: 1234567 ns is "1.234567ms".
TEST(FormatDuration, StandardText) {
  const std::vector<std::pair<Duration, std::string>> cases = {
      {Duration(0), "0s"},
      {Duration(1), "1ns"},
      {Duration(999), "999ns"},
      {microseconds(1), "1\u00b5s"},
      {Duration(1500), "1.5\u00b5s"},
      {Duration(-1500), "-1.5\u00b5s"},
      {milliseconds(350), "350ms"},
      {microseconds(1234), "1.234ms"},
      {Duration(1234567), "1.234567ms"},
      {Duration(999999999), "999.999999ms"},
      {seconds(1), "1s"},
      {milliseconds(1300), "1.3s"},
      {Duration(1000000001), "1.000000001s"},
      {seconds(-1), "-1s"},
      {milliseconds(123400), "2m3.4s"},
      {seconds(3605), "1h0m5s"},
      {hours(1), "1h0m0s"},
      {hours(100) + milliseconds(1), "100h0m0.001s"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(formatDuration(d), text) << d.count();
}

TEST(FormatDuration, TextParsesBackToTheSameDuration) {
  const std::vector<Duration> durations = {Duration(1),
                                           Duration(-999),
                                           Duration(1500),
                                           milliseconds(350),
                                           Duration(1000000001),
                                           milliseconds(123400),
                                           hours(-27) - Duration(3),
                                           kMax,
                                           kMin};
  for (Duration d : durations) {
    Result<Duration> parsed = parseDuration(formatDuration(d));
    ASSERT_TRUE(parsed.ok()) << formatDuration(d);
    EXPECT_EQ(parsed->count(), d.count());
  }
}

// 8 to a multiple of 3 is 1 below 9, so 9; 5 to 10 ties and goes away from zero. kMax to 1000000 h
// would round up to 3 × 3.6e18 ns, past kMax, so kMax comes back. kMax - 10 s is
// 9223372026.854775807 s, rounding up to 9223372027 s, kMax - 9854775807 ns.
TEST(RoundDuration, NearestMultipleHalvesAwayFromZero) {
  struct Case {
    Duration d, m, rounded;
  };
  const std::vector<Case> cases = {
      {milliseconds(1250), milliseconds(100), milliseconds(1300)},
      {milliseconds(1249), milliseconds(100), milliseconds(1200)},
      {milliseconds(-1250), milliseconds(100), milliseconds(-1300)},
      {milliseconds(-1249), milliseconds(100), milliseconds(-1200)},
      {Duration(7), Duration(3), Duration(6)},
      {Duration(8), Duration(3), Duration(9)},
      {Duration(-8), Duration(3), Duration(-9)},
      {Duration(5), Duration(10), Duration(10)},
      {Duration(-5), Duration(10), Duration(-10)},
      {Duration(1234), Duration(0), Duration(1234)},
      {Duration(1234), Duration(-10), Duration(1234)},
      {kMax, Duration(1), kMax},
      {kMax, seconds(1), kMax},  // would pass the largest duration
      {kMin, seconds(1), kMin},
      {kMin + Duration(1), Duration(2), kMin},
      {kMax, hours(1000000), kMax},
      {kMax - seconds(10), seconds(1), kMax - milliseconds(9854) - Duration(775807)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundDuration(c.d, c.m).count(), c.rounded.count())
        << c.d.count() << " " << c.m.count();
  }
}

// The one-second threshold applies before rounding: 999.6 ms rounds to 1000 ms and prints "1s";
// 61950 ms rounds to 62 s, "1m2s"; 400 ns rounds to "0s".
TEST(FormatProgressDuration, TenthsFromOneSecondMillisecondsBelow) {
  const std::vector<std::pair<Duration, std::string>> cases = {
      {Duration(0), "0s"},
      {milliseconds(1250), "1.3s"},
      {microseconds(350400), "350ms"},
      {microseconds(350500), "351ms"},
      {seconds(123), "2m3s"},
      {microseconds(999600), "1s"},
      {milliseconds(1040), "1s"},
      {milliseconds(61950), "1m2s"},
      {Duration(400), "0s"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(formatProgressDuration(d), text) << d.count();
}

}  // namespace
}  // namespace orvanta
