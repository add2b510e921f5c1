// Time as a dependency: waiting loops take a Clock so tests run in
// milliseconds and deadlines can be checked exactly.
#pragma once

#include <chrono>

#include "internal/support/duration.h"

namespace orvanta {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration d) = 0;
};

// The real clock.
Clock& systemClock();

// A clock for tests: sleep() only moves time forward.
class FakeClock final : public Clock {
 public:
  TimePoint now() override { return now_; }
  void sleep(Duration d) override {
    if (d.count() > 0) now_ += d;
    slept_ += d;
  }
  void advance(Duration d) { now_ += d; }
  Duration slept() const { return slept_; }

 private:
  TimePoint now_{};
  Duration slept_{0};
};

}  // namespace orvanta
