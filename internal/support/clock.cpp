/*
 * Gives waiting code a clock: SystemClock answers steady time, sleeps on the thread and blocks in
 * poll or ppoll, while the base Clock builds waitForEvents and sleepUnlessReadable on now() and
 * sleep(), so a fake clock can drive them too. Ticker, pollUntil and timeLeft turn durations into
 * deadlines through saturatingDeadline, so a huge timeout clamps to the farthest time point
 * instead of overflowing. systemClock hands out one shared SystemClock.
 */
#include "internal/support/clock.h"

#include <poll.h>

#include <cerrno>
#include <thread>

namespace orvanta {
namespace {

// poll on the descriptors, retried when a signal interrupts it; -1 waits
// without end.
int pollRetrying(std::span<pollfd> fds, int timeoutMs) {
  for (;;) {
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n >= 0 || errno != EINTR) return n;
  }
}

class SystemClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(Duration d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
  int waitForEvents(std::span<pollfd> fds, std::optional<Duration> limit) override {
    if (!limit) return pollRetrying(fds, -1);
    const TimePoint end = saturatingDeadline(now(), *limit);
    for (;;) {
      // Recomputed on each round, so an interrupted wait resumes with only the time that is left,
      // not the whole limit again.
      auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - now());
      if (left.count() < 0) left = std::chrono::nanoseconds(0);
      // ppoll takes the wait to the nanosecond; an interrupted wait goes on.
      constexpr long long perSecond = 1000000000;
      timespec wait{static_cast<time_t>(left.count() / perSecond),
                    static_cast<long>(left.count() % perSecond)};
      int n = ::ppoll(fds.data(), fds.size(), &wait, nullptr);
      if (n >= 0 || errno != EINTR) return n;
      // When an interruption lands past the deadline, one last check without waiting still reports
      // events that arrived in the meantime.
      if (now() >= end) return pollRetrying(fds, 0);
    }
  }
  Timestamp wallTime() override { return currentTime(); }
};

}  // namespace

int Clock::waitForEvents(std::span<pollfd> fds, std::optional<Duration> limit) {
  // An event that is already pending, or a poll error (-1), ends the wait before any time is
  // spent.
  if (int n = pollRetrying(fds, 0); n != 0) return n;
  if (!limit) return pollRetrying(fds, -1);
  sleep(*limit);
  return pollRetrying(fds, 0);
}

bool Clock::sleepUnlessReadable(Duration d, int fd) {
  if (fd < 0) {
    sleep(d);
    return false;
  }
  pollfd watched{fd, POLLIN, 0};
  return waitForEvents(std::span<pollfd>(&watched, 1), d) > 0;
}

// A non-positive interval becomes the smallest positive Duration, so the catch-up division in wait
// never divides by zero; the first tick falls one interval after construction.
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
      // With an interval of 1s, next_ at 1s and now at 3.5s, behind is 2.5s and 2.5s/1s is 2, so
      // next_ moves three intervals to 4s and the ticks at 2s and 3s are dropped.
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
  // The check compares against the room left below the maximum, so an overflowing sum is never
  // computed.
  if (timeout > Clock::TimePoint::max() - now) return Clock::TimePoint::max();
  return now + std::chrono::duration_cast<Clock::TimePoint::duration>(timeout);
}

std::optional<Duration> timeLeft(Clock::TimePoint now, Clock::TimePoint end) {
  if (end == Clock::TimePoint::max()) return std::nullopt;
  if (end <= now) return Duration(0);
  return std::chrono::duration_cast<Duration>(end - now);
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
    // The comparison is strictly after the deadline, so a step that ends exactly on it still gets
    // another round: with 10s and 2s, steps run at 0, 2, 4, 6, 8, 10 and 12s, which is seven steps
    // and 12s slept.
    if (!schedule.deadlineFirst && clock.now() > deadline) return pollEnd::timedOut;
    if (beforeSleep) beforeSleep();
    clock.sleep(schedule.interval);
  }
}

}  // namespace orvanta
