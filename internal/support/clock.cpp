#include "internal/support/clock.h"

#include <poll.h>

#include <cerrno>
#include <thread>

#include "internal/support/cancellation.h"

namespace orvanta {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
  bool sleepUnlessReadable(Duration d, int fd) override {
    if (fd < 0) {
      sleep(d);
      return false;
    }
    const TimePoint end = saturatingDeadline(now(), d);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now());
      if (left.count() < 0) left = std::chrono::nanoseconds(0);
      // ppoll takes the wait to the nanosecond; an interrupted wait goes on.
      constexpr long long perSecond = 1000000000;
      timespec wait{static_cast<time_t>(left.count() / perSecond),
                    static_cast<long>(left.count() % perSecond)};
      pollfd watched{fd, POLLIN, 0};
      int n = ::ppoll(&watched, 1, &wait, nullptr);
      if (n > 0) return true;
      if (n == 0 || errno != EINTR) return isReadableNow(fd);
      if (now() >= end) return isReadableNow(fd);
    }
  }
  Timestamp wallTime() override { return currentTime(); }
};

}  // namespace

bool Clock::sleepUnlessReadable(Duration d, int fd) {
  if (isReadableNow(fd)) return true;
  sleep(d);
  return isReadableNow(fd);
}

Timestamp FakeClock::wallTime() {
  constexpr std::int64_t perSecond = 1000000000;
  const std::int64_t elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now_.time_since_epoch()).count();
  std::int64_t seconds = wallStart_.seconds + elapsed / perSecond;
  std::int64_t nanos = wallStart_.nanos + elapsed % perSecond;
  if (nanos < 0) {
    nanos += perSecond;
    --seconds;
  }
  return Timestamp{seconds + nanos / perSecond, static_cast<std::int32_t>(nanos % perSecond)};
}

Ticker::Ticker(Clock& clock, Duration interval)
    : clock_(clock),
      interval_(interval.count() > 0 ? interval : Duration(1)),
      next_(saturatingDeadline(clock.now(), interval_)) {}

bool Ticker::wait(int cancelFd) {
  for (;;) {
    Clock::TimePoint now = clock_.now();
    if (now >= next_) {
      // The next tick is the first one still ahead; those in between are dropped.
      auto behind = std::chrono::duration_cast<Duration>(now - next_);
      next_ = saturatingDeadline(next_, interval_ * (behind / interval_ + 1));
      return true;
    }
    if (clock_.sleepUnlessReadable(std::chrono::duration_cast<Duration>(next_ - now), cancelFd)) {
      return false;
    }
  }
}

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
