// Moments in time: strict RFC 3339 parsing, UTC and local formatting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

struct Timestamp {
  std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;    // 0..999999999

  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" with range checks
// (month 1-12, the day within its month, leap years, hour < 24, minute and
// second < 60, offset hours < 24 and minutes < 60). Feb 30 is not a date.
Result<Timestamp> parseRFC3339(std::string_view text);

// UTC with "Z"; the fraction has its trailing zeros dropped and is left out
// when zero: 2026-01-02T03:04:05.5Z.
std::string formatRFC3339UTC(Timestamp moment);

// Local time through localtime_r and strftime with the given pattern
// (for instance "%Y-%m-%d %H:%M:%S %Z"); TZ applies as usual.
std::string formatLocalTime(Timestamp moment, const char* strftimePattern);

Timestamp currentTime();

}  // namespace orvanta
