// Cancellation contexts: a deadline and a cancel switch that a caller hands
// down to work it may have to stop. Children end when their parent ends.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "internal/support/duration.h"
#include "internal/support/error.h"

namespace orvanta {

class Context {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // A context that never ends.
  static Context background();

  // A child that also ends `timeout` from now (at once when it is not positive).
  Context withTimeout(Duration timeout) const;
  // A child that ends when cancel() is called on it (or on a copy of it).
  Context withCancel() const;

  // Ends this context and its children; idempotent.
  void cancel() const;

  bool done() const;
  // The earliest deadline of this context and its ancestors.
  std::optional<TimePoint> deadline() const;
  // "context deadline exceeded" or "context canceled" once ended, else nothing.
  std::optional<Error> err() const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace orvanta
