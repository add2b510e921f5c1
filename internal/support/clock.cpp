#include "internal/support/clock.h"

#include <thread>

namespace orvanta {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
};

}  // namespace

Clock::TimePoint saturatingDeadline(Clock::TimePoint now, Duration timeout) {
  if (timeout <= Duration::zero()) return now;
  if (timeout > Clock::TimePoint::max() - now) return Clock::TimePoint::max();
  return now + std::chrono::duration_cast<Clock::TimePoint::duration>(timeout);
}

Clock& systemClock() {
  static SystemClock clock;
  return clock;
}

pollEnd pollUntil(Clock& clock, const pollSchedule& schedule,
                  const std::function<pollState()>& step,
                  const std::function<void()>& beforeSleep) {
  const Clock::TimePoint deadline = saturatingDeadline(clock.now(), schedule.timeout);
  if (!schedule.pollAtOnce) {
    for (;;) {
      if (!(clock.now() < deadline)) return pollEnd::timedOut;
      clock.sleep(schedule.interval);
      if (step() == pollState::done) return pollEnd::done;
    }
  }
  for (;;) {
    if (schedule.deadlineFirst && !(clock.now() < deadline)) return pollEnd::timedOut;
    if (step() == pollState::done) return pollEnd::done;
    if (!schedule.deadlineFirst && clock.now() > deadline) return pollEnd::timedOut;
    if (beforeSleep) beforeSleep();
    clock.sleep(schedule.interval);
  }
}

}  // namespace orvanta
