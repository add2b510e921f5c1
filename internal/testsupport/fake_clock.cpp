/*
 * Derives wall time from the time set with setWallTime plus how far the fake clock has moved, and
 * normalises the nanoseconds.
 */
#include "internal/testsupport/fake_clock.h"

#include <chrono>
#include <cstdint>

namespace orvanta::testing {

Timestamp FakeClock::wallTime() {
  constexpr std::int64_t perSecond = 1000000000;
  const std::int64_t elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now_.time_since_epoch()).count();
  std::int64_t seconds = wallStart_.seconds + elapsed / perSecond;
  std::int64_t nanos = wallStart_.nanos + elapsed % perSecond;
  // A negative offset gives a negative remainder, so one second is borrowed.
  if (nanos < 0) {
    nanos += perSecond;
    --seconds;
  }
  // Carries a full second: {1700000000, 999999999} plus 1 ns gives nanos 1000000000, which becomes
  // {1700000001, 0}.
  return Timestamp{seconds + nanos / perSecond, static_cast<std::int32_t>(nanos % perSecond)};
}

}  // namespace orvanta::testing
