// Durations: signed counts of nanoseconds, parsed from and printed as texts
// such as 300ms, 1.5h or 1h30m.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>

#include "internal/support/error.h"

namespace orvanta {

using Duration = std::chrono::nanoseconds;

// A count of whole units (seconds and milliseconds from the platform above
// all) as a Duration: one past what a Duration holds gives the longest (or
// the shortest) Duration, which as a deadline is no practical limit,
// instead of overflowing.
template <class Rep, class Period>
constexpr Duration saturatingDuration(std::chrono::duration<Rep, Period> count) {
  static_assert(std::is_integral_v<Rep>, "whole units only");
  using Count = std::chrono::duration<Rep, Period>;
  constexpr Count longest = std::chrono::duration_cast<Count>(Duration::max());
  constexpr Count shortest = std::chrono::duration_cast<Count>(Duration::min());
  if (count > longest) return Duration::max();
  if (count < shortest) return Duration::min();
  return std::chrono::duration_cast<Duration>(count);
}

// Optional sign, then one or more decimal numbers each with an optional
// fraction and a unit (ns, us, µs, μs, ms, s, m, h); "0" alone is zero.
// Blanks anywhere, a missing unit and overflow are errors.
Result<Duration> parseDuration(std::string_view text);

// The standard text of a duration: 0s, 1.5µs, 350ms, 1.3s, 2m3.4s, 1h0m5s.
std::string formatDuration(Duration d);

// d rounded to the nearest multiple of m (halves away from zero); m <= 0 gives d.
Duration roundDuration(Duration d, Duration m);

// Progress-line form: rounded to 100ms when at least one second, else to 1ms.
std::string formatProgressDuration(Duration d);

}  // namespace orvanta
