/*
 * Implements a chain of cancellation states in which each child holds a shared pointer to its
 * parent's state. err() and deadline() walk up that chain, so a cancel or deadline on any ancestor
 * also ends the child.
 */
#include "internal/support/context.h"

#include <atomic>

namespace orvanta {

struct Context::State {
  std::shared_ptr<const State> parent;
  std::optional<TimePoint> deadline;
  // The flag is atomic, so a cancel() on one thread is seen by err() on another.
  std::atomic<bool> cancelled{false};
};

namespace {

// The deadline of now + d without overflowing the clock for huge durations.
Context::TimePoint later(Duration d) {
  auto now = std::chrono::steady_clock::now();
  // A non-positive duration gives a deadline of now, so the context has already ended.
  if (d.count() <= 0) return now;
  auto room = Context::TimePoint::max() - now;
  if (d >= room) return Context::TimePoint::max();
  return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
}

}  // namespace

Context Context::background() { return Context(std::make_shared<State>()); }

Context Context::withTimeout(Duration timeout) const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  child->deadline = later(timeout);
  return Context(child);
}

Context Context::withCancel() const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  return Context(child);
}

// Only this state's flag is set: its children see it when they walk up the chain, while its parent
// keeps running.
void Context::cancel() const { state_->cancelled.store(true); }

std::optional<Context::TimePoint> Context::deadline() const {
  std::optional<TimePoint> earliest;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->deadline && (!earliest || *s->deadline < *earliest)) earliest = s->deadline;
  }
  return earliest;
}

std::optional<Error> Context::err() const {
  // A cancel anywhere up the chain wins over a deadline that passed later.
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->cancelled.load()) return Error("context canceled");
  }
  auto end = deadline();
  if (end && std::chrono::steady_clock::now() >= *end) {
    return Error("context deadline exceeded").withTimedOut();
  }
  return std::nullopt;
}

bool Context::done() const { return err().has_value(); }

}  // namespace orvanta
