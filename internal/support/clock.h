// Time as a dependency: waiting loops take a Clock so tests run in
// milliseconds and deadlines can be checked exactly.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "internal/support/duration.h"
#include "internal/support/timefmt.h"

namespace orvanta {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep(Duration d) = 0;
  // Waits until one of the descriptors has an event (as poll reports it) or
  // `limit` has passed, whichever comes first; nullopt: no limit. Answers the
  // number of descriptors with events, 0 when the time passed.
  // The real clock blocks in poll. This form, a fake clock's, looks at the
  // descriptors, and when none has an event lets the limit pass with sleep()
  // and looks once more: a bounded wait ends at once, while one without a
  // limit blocks in poll on any clock, since only an event can end it.
  virtual int waitForEvents(std::span<pollfd> fds, std::optional<Duration> limit);
  // Sleeps for `d` or until the descriptor turns readable (a cancellation),
  // whichever comes first; true when it is readable. -1: plain sleep.
  // A waitForEvents on the one descriptor.
  virtual bool sleepUnlessReadable(Duration d, int fd);
  // The time of day, for texts that carry a moment (now() only measures
  // spans).
  virtual Timestamp wallTime() = 0;
};

// now + timeout, or the farthest time point when the sum would overflow;
// now for a timeout of zero or less.
Clock::TimePoint saturatingDeadline(Clock::TimePoint now, Duration timeout);

// What is left from `now` until `end` (zero once it passed), as the limit of
// a waitForEvents; nullopt for the farthest time point, which stands for none.
std::optional<Duration> timeLeft(Clock::TimePoint now, Clock::TimePoint end);

// The real clock.
Clock& systemClock();

// A periodic ticker: ticks fall due every `interval` (greater than zero)
// after its start. A tick that fell due while nobody waited ends the next
// wait at once; the ones missed after it are dropped.
class Ticker {
 public:
  Ticker(Clock& clock, Duration interval);
  // Waits for the next tick: true for a tick, false when `cancelFd` turned
  // readable first.
  bool wait(int cancelFd);

 private:
  Clock& clock_;
  Duration interval_;
  Clock::TimePoint next_;
};

// The one waiting loop of the system (job waits, the login poll, deploy
// polling). With `pollAtOnce` the first step runs at once and the loop stops
// when a step leaves the clock past the deadline; otherwise each round first
// checks that the deadline has not been reached, then sleeps, then steps.
// With `pollAtOnce` and `deadlineFirst`, each round first checks that the
// deadline has not been reached, then steps, then sleeps: no step starts at
// or after the deadline.
enum class pollState { done, again };
enum class pollEnd { done, timedOut };
struct pollSchedule {
  Duration timeout{0};
  Duration interval{0};
  bool pollAtOnce = true;
  bool deadlineFirst = false;
};
pollEnd pollUntil(Clock& clock, const pollSchedule& schedule,
                  const std::function<pollState()>& step,
                  const std::function<void()>& beforeSleep = nullptr);

}  // namespace orvanta
