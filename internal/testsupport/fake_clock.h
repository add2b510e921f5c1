// A clock for tests: sleep() only moves time forward, and so does a bounded
// wait that finds no event (see Clock::waitForEvents), so waiting loops run
// in no time and their deadlines can be checked exactly.
#pragma once

#include "internal/support/clock.h"
#include "internal/support/duration.h"
#include "internal/support/timefmt.h"

namespace orvanta::testing {

class FakeClock final : public Clock {
 public:
  TimePoint now() override { return now_; }
  void sleep(Duration d) override {
    if (d.count() > 0) now_ += d;
    slept_ += d;
  }
  // The wall time set, moved on as now() moves.
  Timestamp wallTime() override;
  void setWallTime(Timestamp start) { wallStart_ = start; }
  void advance(Duration d) { now_ += d; }
  Duration slept() const { return slept_; }

 private:
  TimePoint now_{};
  Duration slept_{0};
  Timestamp wallStart_{};
};

}  // namespace orvanta::testing
