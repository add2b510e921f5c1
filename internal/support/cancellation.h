// Cancellation: a switch that work must watch once it is handed one, and an
// optional deadline. The switch is a pipe whose reading end turns readable
// when it is thrown, so poll loops (child processes, HTTP transfers, clock
// waits) watch one descriptor whatever the cause, a signal or a caller that
// wants the work to stop. Deadlines are read on the clock the cancellation
// was made with.
#pragma once

#include <memory>
#include <optional>

#include "internal/support/clock.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"

namespace orvanta {

class Cancellation {
 public:
  using TimePoint = Clock::TimePoint;

  // A switch of its own; deadlines of its copies are read on `clock`.
  static Result<Cancellation> create(Clock& clock);
  // No switch (descriptor -1): only the deadlines of its copies end it.
  static Cancellation never(Clock& clock);

  // A copy that shares the switch and also ends `timeout` from now (at once
  // when it is not positive), or at this one's deadline when that is earlier.
  Cancellation withTimeout(Duration timeout) const;

  // Throws the switch, for every copy that shares it. Safe to call from a
  // signal handler and from any thread, any number of times.
  void cancel() const;
  // The reading end of the switch; -1 when there is none.
  int fd() const;
  // Whether the switch was thrown (a deadline does not count).
  bool cancelled() const;

  bool done() const { return err().has_value(); }
  std::optional<TimePoint> deadline() const { return deadline_; }
  // The time left before the deadline, zero once it passed; nothing without one.
  std::optional<Duration> remaining() const;
  // "context canceled" once the switch was thrown (it wins over a deadline),
  // "context deadline exceeded" (timed out) once the deadline passed.
  std::optional<Error> err() const;

  Clock& clock() const { return *clock_; }

 private:
  struct Switch;
  Cancellation(std::shared_ptr<const Switch> sw, Clock& clock)
      : switch_(std::move(sw)), clock_(&clock) {}

  std::shared_ptr<const Switch> switch_;  // null: none
  Clock* clock_;
  std::optional<TimePoint> deadline_;
};

// True when the descriptor is readable now (-1: never).
bool isReadableNow(int fd);

}  // namespace orvanta
