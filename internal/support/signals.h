// Cancellation as a descriptor: poll loops (child processes, HTTP transfers,
// clock waits) watch one readable descriptor, whether the cause is a signal
// or a caller that wants the work to stop.
#pragma once

#include <memory>

#include "internal/support/error.h"
#include "internal/support/unique_fd.h"

namespace orvanta {

// A pipe whose reading end turns readable once cancel() is called and stays
// readable from then on.
class Cancellation {
 public:
  static Result<Cancellation> create();

  int fd() const { return read_.get(); }
  // Safe to call from a signal handler and from any thread, any number of times.
  void cancel() const;
  bool cancelled() const;

 private:
  friend class SignalCapture;
  Cancellation(UniqueFd read, UniqueFd write) : read_(std::move(read)), write_(std::move(write)) {}
  UniqueFd read_;
  UniqueFd write_;
};

// True when the descriptor is readable now (-1: never).
bool isReadableNow(int fd);

// While it lives, the interrupt and terminate signals (SIGINT, SIGTERM) no
// longer end the process: every one of them cancels the capture's
// Cancellation, so the first one cancels and later ones are absorbed. The
// previous handlers come back when it is destroyed. One capture at a time.
class SignalCapture {
 public:
  static Result<std::unique_ptr<SignalCapture>> start();
  ~SignalCapture();
  SignalCapture(const SignalCapture&) = delete;
  SignalCapture& operator=(const SignalCapture&) = delete;

  const Cancellation& cancellation() const { return cancellation_; }

 private:
  explicit SignalCapture(Cancellation cancellation);
  Cancellation cancellation_;
  bool installed_ = false;
};

}  // namespace orvanta
