/*
 * Checks RFC 3339 parsing against fixed epoch seconds, rejection of malformed and out-of-range
 * texts, the UTC form and its round trip across the four-digit years, and local formatting under
 * chosen TZ values. Expected seconds are literal numbers, so any drift in the day arithmetic shows
 * as a mismatch. Local-time tests run in a fixture that starts in UTC0 and switches zones through
 * useZone.
 */
#include "internal/support/timefmt.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "internal/testsupport/scoped_time_zone.h"

namespace orvanta {
namespace {

// A text and its moment; the same kind of row serves the parsing and the formatting tables.
struct MomentCase {
  std::string text;
  Timestamp moment;
};

// Offsets are subtracted: "04:04:05+01:00" and "21:34:05.25-05:30" of the day before both land on
// 1767323045, the same second as 03:04:05Z; digits past the ninth are dropped, not rounded.
TEST(ParseRFC3339, AcceptsDatesTimesFractionsAndOffsets) {
  const std::vector<MomentCase> cases = {
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"1969-12-31T23:59:59Z", {-1, 0}},
      {"2026-01-02T03:04:05Z", {1767323045, 0}},
      {"2026-01-02T03:04:05.5Z", {1767323045, 500000000}},
      {"2026-01-02T03:04:05.000000001Z", {1767323045, 1}},
      {"2026-01-02T03:04:05.123456789Z", {1767323045, 123456789}},
      {"2026-01-02T03:04:05.1234567899999Z", {1767323045, 123456789}},
      {"2026-01-02T04:04:05+01:00", {1767323045, 0}},
      {"2026-01-01T21:34:05.25-05:30", {1767323045, 250000000}},
      {"2026-01-02T03:04:05-00:00", {1767323045, 0}},
      {"2026-01-03T03:03:05+23:59", {1767323045, 0}},
      {"2024-02-29T12:00:00Z", {1709208000, 0}},
      {"2000-02-29T00:00:00Z", {951782400, 0}},
      {"1900-03-01T00:00:00Z", {-2203891200, 0}},
      {"0000-01-01T00:00:00Z", {-62167219200, 0}},
      {"9999-12-31T23:59:59Z", {253402300799, 0}},
  };
  for (const auto& c : cases) {
    Result<Timestamp> parsed = parseRFC3339(c.text);
    // ASSERT ends the test on a failed parse, so parsed is only dereferenced after success.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message();
    EXPECT_EQ(parsed->seconds, c.moment.seconds) << c.text;
    EXPECT_EQ(parsed->nanos, c.moment.nanos) << c.text;
  }
}

// Each text breaks one rule: shape (missing offset, lower-case t or z, blanks, short fields, comma
// fraction, offset without colon, sign before the year) or range (month 0 or 13, Feb 30, Feb 29
// outside leap years including 1900, hour 24, minute or second 60, offset hour 24).
TEST(ParseRFC3339, RejectsMalformedAndOutOfRangeTexts) {
  for (const char* text : {
           "",
           "2026-01-02",
           "2026-01-02T03:04:05",
           "2026-01-02 03:04:05Z",
           "2026-01-02t03:04:05Z",
           "2026-01-02T03:04:05z",
           " 2026-01-02T03:04:05Z",
           "2026-01-02T03:04:05Z ",
           "26-01-02T03:04:05Z",
           "2026-1-02T03:04:05Z",
           "2026-01-02T3:04:05Z",
           "2026-01-02T03:04:05.Z",
           "2026-01-02T03:04:05,5Z",
           "2026-01-02T03:04:05+0100",
           "2026-01-02T03:04:05+01",
           "2026-01-02T03:04:05+01:00:00",
           "2026-01-02T03:04:05UTC",
           "+2026-01-02T03:04:05Z",
           "2026-00-10T00:00:00Z",
           "2026-13-01T00:00:00Z",
           "2026-01-00T00:00:00Z",
           "2026-01-32T00:00:00Z",
           "2026-02-30T00:00:00Z",
           "2025-02-29T00:00:00Z",
           "1900-02-29T00:00:00Z",
           "2026-04-31T00:00:00Z",
           "2026-01-02T24:00:00Z",
           "2026-01-02T23:60:00Z",
           "2026-01-02T23:59:60Z",
           "2026-01-02T03:04:05+24:00",
           "2026-01-02T03:04:05-01:60",
       }) {
    EXPECT_FALSE(parseRFC3339(text).ok()) << text;
  }
}

// The whole message is compared for a range error; for a shape error only its prefix is, where the
// text appears through quote, so the newline shows as \n.
TEST(ParseRFC3339, ErrorNamesTheText) {
  Result<Timestamp> badDay = parseRFC3339("2026-02-30T00:00:00Z");
  ASSERT_FALSE(badDay.ok());
  EXPECT_EQ(badDay.error().message(), R"(parsing time "2026-02-30T00:00:00Z": day out of range)");
  Result<Timestamp> shapeless = parseRFC3339("soon\n");
  ASSERT_FALSE(shapeless.ok());
  EXPECT_EQ(shapeless.error().message().rfind(R"(parsing time "soon\n": )", 0), 0u)
      << shapeless.error().message();
}

// 123450000 nanoseconds prints as ".12345": nine digits, then the trailing zeros trimmed.
TEST(FormatRFC3339UTC, DropsTrailingZerosOfTheFraction) {
  const std::vector<MomentCase> cases = {
      {"1970-01-01T00:00:00Z", {0, 0}},
      {"1969-12-31T23:59:59Z", {-1, 0}},
      {"2026-01-02T03:04:05Z", {1767323045, 0}},
      {"2026-01-02T03:04:05.5Z", {1767323045, 500000000}},
      {"2026-01-02T03:04:05.000000001Z", {1767323045, 1}},
      {"2026-01-02T03:04:05.12345Z", {1767323045, 123450000}},
      {"2024-02-29T12:00:00Z", {1709208000, 0}},
      {"0000-01-01T00:00:00Z", {-62167219200, 0}},
      {"0001-03-01T00:00:00Z", {-62130499200, 0}},
      {"9999-12-31T23:59:59.999999999Z", {253402300799, 999999999}},
  };
  for (const auto& c : cases) EXPECT_EQ(formatRFC3339UTC(c.moment), c.text);
}

// A step of 97 days plus 3917 s shifts the time of day with each of roughly 37,600 moments from
// 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
TEST(FormatRFC3339UTC, ParsesBackAcrossTheFourDigitYears) {
  const std::int64_t first = -62167219200, last = 253402300799;
  for (std::int64_t s = first; s <= last; s += 86400 * 97 + 3917) {
    // Nanoseconds follow the seconds; for s = -62167219200, s % 1000 is -200, giving -199993,
    // which the next step lifts to 999800007.
    Timestamp moment{s, static_cast<std::int32_t>((s % 1000) * 1000 + 7) % 1000000000};
    if (moment.nanos < 0) moment.nanos += 1000000000;
    Result<Timestamp> parsed = parseRFC3339(formatRFC3339UTC(moment));
    ASSERT_TRUE(parsed.ok()) << formatRFC3339UTC(moment);
    ASSERT_EQ(*parsed, moment) << formatRFC3339UTC(moment);
  }
}

// Fixture for formatLocalTime: its zone member is built with "UTC0", and useZone passes another TZ
// value to it.
class LocalTimeTest : public ::testing::Test {
 protected:
  void useZone(const char* zone) { zone_.use(zone); }

 private:
  testing::ScopedTimeZone zone_{"UTC0"};
};

// 03:04:05Z on January 2 is 22:04:05 on January 1 at UTC-5 (EST), the July moment is 23:04:05 at
// UTC-4 (EDT), and the POSIX form <+0530>-5:30 means five and a half hours east, hence 08:34:05.
TEST_F(LocalTimeTest, FormatsInTheZoneOfTZ) {
  const char* pattern = "%Y-%m-%d %H:%M:%S %Z";
  const Timestamp january{1767323045, 500000000};  // 2026-01-02T03:04:05.5Z
  const Timestamp july{1783047845, 0};             // 2026-07-03T03:04:05Z

  useZone("UTC0");
  EXPECT_EQ(formatLocalTime(january, pattern), "2026-01-02 03:04:05 UTC");
  useZone("EST5EDT,M3.2.0,M11.1.0");
  EXPECT_EQ(formatLocalTime(january, pattern), "2026-01-01 22:04:05 EST");
  EXPECT_EQ(formatLocalTime(july, pattern), "2026-07-02 23:04:05 EDT");
  useZone("<+0530>-5:30");
  EXPECT_EQ(formatLocalTime(january, pattern), "2026-01-02 08:34:05 +0530");
  // An empty pattern gives empty output once every buffer size has been tried.
  EXPECT_EQ(formatLocalTime(january, ""), "");
}

// "%%Y" stays literal while the bare %Y becomes 0999; year 0000 at +05:00 is 22:00 on 31 December
// of year -1, shown as -0001 rather than the -001 a printf width would give.
TEST_F(LocalTimeTest, YearsAlwaysHaveFourDigitsAfterTheirSign) {
  useZone("UTC0");
  struct Case {
    const char* moment;
    const char* pattern;
    const char* shown;
  } cases[] = {
      {"0999-01-01T00:00:00Z", "%Y-%m-%d %H:%M", "0999-01-01 00:00"},
      {"0999-01-01T00:00:00Z", "%%Y %Y%%", "%Y 0999%"},
      {"0000-01-01T03:00:00+05:00", "%Y-%m-%d %H:%M:%S %Z", "-0001-12-31 22:00:00 UTC"},
      {"0000-01-01T03:00:00+05:00", "%Y-%m-%d %H:%M", "-0001-12-31 22:00"},
      {"0000-01-01T00:00:00Z", "%Y", "0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment);
    auto moment = parseRFC3339(c.moment);
    ASSERT_TRUE(moment.ok());
    EXPECT_EQ(formatLocalTime(*moment, c.pattern), c.shown);
  }
  // The UTC form writes negative years with the same sign-then-four-digits rule.
  EXPECT_EQ(formatRFC3339UTC(*parseRFC3339("0000-01-01T03:00:00+05:00")), "-0001-12-31T22:00:00Z");
}

// Only bounds are checked: nanos within 0..999999999 and seconds within a minute of time(), which
// reads the same wall clock.
TEST(CurrentTime, IsTheWallClock) {
  Timestamp now = currentTime();
  EXPECT_GE(now.nanos, 0);
  EXPECT_LT(now.nanos, 1000000000);
  EXPECT_NEAR(static_cast<double>(now.seconds), static_cast<double>(time(nullptr)), 60.0);
}

}  // namespace
}  // namespace orvanta
