// The interrupt and terminate signals (SIGINT, SIGTERM) as a cancellation.
// The entry point installs them once for every command. Until a command
// watches them they end the process as if nothing were installed; while a
// watch lives, no signal takes its default action: the first throws the
// cancellation's switch, so the command can stop its children, remove what
// it made, report and end.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "internal/support/cancellation.h"
#include "internal/support/error.h"

namespace orvanta {

// What a signal after the first does while a command watches.
enum class laterSignals {
  // One that comes within sameInterruptWindow of the first is that same
  // interrupt: a terminal's Ctrl-C reaches the whole process group, so a
  // launcher that relays it makes it arrive twice. A later one throws the
  // stop switch: whatever the command still sends after the interrupt is
  // cut off too.
  stopNow,
  absorb,  // every one is taken like the first and changes nothing
};

inline constexpr std::chrono::milliseconds sameInterruptWindow{500};

// A monotonic clock in nanoseconds that a signal handler may read.
using SignalTime = std::int64_t (*)();
std::int64_t monotonicNanoseconds();

class Interrupts {
 public:
  // Not installed: only the switches thrown by hand end it (tests use this).
  // Deadlines derived from the cancellations are read on `clock`; the
  // handler reads the time of each signal from `signalTime`.
  static Result<std::unique_ptr<Interrupts>> create(Clock& clock, SignalTime signalTime);
  // Restores the handlers it replaced when it is installed; once a watched
  // command was interrupted, it leaves both signals ignored instead.
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // Makes this the process's handler of SIGINT and SIGTERM; one installed at
  // a time.
  Status install();

  // Thrown by the first signal.
  const Cancellation& cancellation() const { return cancellation_; }
  // Thrown by a later signal that means "stop now" (laterSignals::stopNow):
  // what a command still sends after the interrupt watches this one.
  const Cancellation& stopNow() const { return stopNow_; }

  // Seen by the signal handler.
  struct State;

  // While it lives, a signal throws a switch instead of ending the process.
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
  [[nodiscard]] Watch watch(laterSignals later = laterSignals::stopNow);

 private:
  Interrupts(Cancellation cancellation, Cancellation stopNow, SignalTime signalTime);
  Cancellation cancellation_;
  Cancellation stopNow_;
  std::unique_ptr<State> state_;
  bool installed_ = false;
};

}  // namespace orvanta
