#include "internal/support/signals.h"

#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace orvanta {

struct Interrupts::State {
  static constexpr std::int64_t noSignalYet = std::numeric_limits<std::int64_t>::min();
  const Cancellation* interrupt = nullptr;
  const Cancellation* stop = nullptr;
  SignalTime time = nullptr;
  std::atomic<int> watches{0};
  std::atomic<bool> absorb{false};
  // When the first signal came; it is also the mark that one came.
  std::atomic<std::int64_t> firstAt{noSignalYet};
};

namespace {

// The installed state; null while nothing is installed.
std::atomic<Interrupts::State*> installedState{nullptr};
struct sigaction previousInterrupt;
struct sigaction previousTerminate;

// The signal's own action: the default one is restored and the signal sent
// again, to take effect once this handler returns.
void endAsUsual(int signal) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

// Once a watched command was interrupted no signal ends the process: the
// command is on its way out and has files to remove. Handlers may run on
// two threads at once, so the first signal is claimed with one exchange.
void takeSignal(Interrupts::State& state, int signal) {
  const std::int64_t now = state.time();
  std::int64_t first = state.firstAt.load();
  if (first == Interrupts::State::noSignalYet) {
    if (state.watches.load() == 0) return endAsUsual(signal);
    if (state.firstAt.compare_exchange_strong(first, now)) return state.interrupt->cancel();
    // Another thread's handler took the first signal just now; `first` holds its time.
  }
  if (state.absorb.load()) return;
  const std::int64_t window =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sameInterruptWindow).count();
  if (now - first >= window) state.stop->cancel();
}

void onSignal(int signal) {
  int saved = errno;
  Interrupts::State* state = installedState.load();
  if (state == nullptr) {
    endAsUsual(signal);
  } else {
    takeSignal(*state, signal);
  }
  errno = saved;
}

Error errnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

}  // namespace

std::int64_t monotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

Interrupts::Interrupts(Cancellation cancellation, Cancellation stopNow, SignalTime signalTime)
    : cancellation_(std::move(cancellation)),
      stopNow_(std::move(stopNow)),
      state_(std::make_unique<State>()) {
  state_->interrupt = &cancellation_;
  state_->stop = &stopNow_;
  state_->time = signalTime;
}

Result<std::unique_ptr<Interrupts>> Interrupts::create(Clock& clock, SignalTime signalTime) {
  ORV_ASSIGN_OR_RETURN(Cancellation cancellation, Cancellation::create(clock));
  ORV_ASSIGN_OR_RETURN(Cancellation stopNow, Cancellation::create(clock));
  return std::unique_ptr<Interrupts>(
      new Interrupts(std::move(cancellation), std::move(stopNow), signalTime));
}

Status Interrupts::install() {
  if (installed_) return okStatus();
  State* expected = nullptr;
  if (!installedState.compare_exchange_strong(expected, state_.get())) {
    return Error("signals are captured already");
  }
  struct sigaction handler = {};
  handler.sa_handler = onSignal;
  // One handler at a time on a thread: neither signal interrupts the other's.
  sigemptyset(&handler.sa_mask);
  sigaddset(&handler.sa_mask, SIGINT);
  sigaddset(&handler.sa_mask, SIGTERM);
  handler.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &handler, &previousInterrupt) != 0) {
    installedState.store(nullptr);
    return errnoError("capturing SIGINT");
  }
  if (::sigaction(SIGTERM, &handler, &previousTerminate) != 0) {
    Error error = errnoError("capturing SIGTERM");
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    installedState.store(nullptr);
    return error;
  }
  installed_ = true;
  return okStatus();
}

Interrupts::~Interrupts() {
  if (!installed_) return;
  if (state_->firstAt.load() != State::noSignalYet) {
    // The interrupted command has ended and the process with it: a relayed
    // signal that arrives late must not end it with another status.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
  } else {
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &previousTerminate, nullptr);
  }
  installedState.store(nullptr);
}

Interrupts::Watch Interrupts::watch(laterSignals later) { return Watch(state_.get(), later); }

Interrupts::Watch::Watch(State* state, laterSignals later)
    : state_(state),
      previous_(state->absorb.load() ? laterSignals::absorb : laterSignals::stopNow) {
  state_->absorb.store(later == laterSignals::absorb);
  state_->watches.fetch_add(1);
}

Interrupts::Watch::~Watch() {
  if (state_ == nullptr) return;
  state_->watches.fetch_sub(1);
  state_->absorb.store(previous_ == laterSignals::absorb);
}

}  // namespace orvanta
