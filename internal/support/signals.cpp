#include "internal/support/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace orvanta {

struct Interrupts::State {
  int writeFd = -1;
  std::atomic<int> watches{0};
  std::atomic<bool> absorb{false};
  std::atomic<int> taken{0};  // signals that threw the switch or were absorbed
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

void onSignal(int signal) {
  int saved = errno;
  Interrupts::State* state = installedState.load();
  bool watched = state != nullptr && state->watches.load() > 0;
  if (!watched || (state->taken.load() > 0 && !state->absorb.load())) {
    endAsUsual(signal);
  } else {
    state->taken.fetch_add(1);
    char byte = 's';
    (void)!::write(state->writeFd, &byte, 1);
  }
  errno = saved;
}

Error errnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

}  // namespace

Interrupts::Interrupts(Cancellation cancellation)
    : cancellation_(std::move(cancellation)), state_(std::make_unique<State>()) {
  state_->writeFd = cancellation_.writeFd();
}

Result<std::unique_ptr<Interrupts>> Interrupts::create(Clock& clock) {
  ORV_ASSIGN_OR_RETURN(Cancellation cancellation, Cancellation::create(clock));
  return std::unique_ptr<Interrupts>(new Interrupts(std::move(cancellation)));
}

Status Interrupts::install() {
  if (installed_) return okStatus();
  State* expected = nullptr;
  if (!installedState.compare_exchange_strong(expected, state_.get())) {
    return Error("signals are captured already");
  }
  struct sigaction handler = {};
  handler.sa_handler = onSignal;
  sigemptyset(&handler.sa_mask);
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
  ::sigaction(SIGINT, &previousInterrupt, nullptr);
  ::sigaction(SIGTERM, &previousTerminate, nullptr);
  installedState.store(nullptr);
}

Interrupts::Watch Interrupts::watch(laterSignals later) { return Watch(state_.get(), later); }

Interrupts::Watch::Watch(State* state, laterSignals later)
    : state_(state),
      previous_(state->absorb.load() ? laterSignals::absorb : laterSignals::endProcess) {
  state_->absorb.store(later == laterSignals::absorb);
  state_->watches.fetch_add(1);
}

Interrupts::Watch::~Watch() {
  if (state_ == nullptr) return;
  state_->watches.fetch_sub(1);
  state_->absorb.store(previous_ == laterSignals::absorb);
}

}  // namespace orvanta
