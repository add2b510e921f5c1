// The interrupt and terminate signals (SIGINT, SIGTERM) as a cancellation.
// The entry point installs them once for every command. Until a command
// watches them they end the process as if nothing were installed; while a
// watch lives, the first one throws the cancellation's switch instead, so
// the command can stop its children, remove what it made, report and end.
#pragma once

#include <memory>

#include "internal/support/cancellation.h"
#include "internal/support/error.h"

namespace orvanta {

// What a signal after the first does while a command watches.
enum class laterSignals {
  endProcess,  // ends the process at once
  absorb,      // is taken like the first and changes nothing
};

class Interrupts {
 public:
  // Not installed: only cancellation().cancel() ends it (tests use this).
  // Deadlines derived from the cancellation are read on `clock`.
  static Result<std::unique_ptr<Interrupts>> create(Clock& clock);
  // Restores the handlers it replaced when it is installed.
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // Makes this the process's handler of SIGINT and SIGTERM; one installed at
  // a time.
  Status install();

  const Cancellation& cancellation() const { return cancellation_; }

  // Seen by the signal handler.
  struct State;

  // While it lives, a signal throws the switch instead of ending the process.
  class Watch {
   public:
    ~Watch();
    Watch(Watch&& other) noexcept : state_(other.state_), previous_(other.previous_) {
      other.state_ = nullptr;
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    Watch& operator=(Watch&&) = delete;

   private:
    friend class Interrupts;
    Watch(State* state, laterSignals later);
    State* state_;
    laterSignals previous_;
  };
  [[nodiscard]] Watch watch(laterSignals later = laterSignals::endProcess);

 private:
  explicit Interrupts(Cancellation cancellation);
  Cancellation cancellation_;
  std::unique_ptr<State> state_;
  bool installed_ = false;
};

}  // namespace orvanta
