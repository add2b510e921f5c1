#include "internal/support/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace orvanta {
namespace {

// The writing end the handler uses; -1 while nothing is captured.
std::atomic<int> capturedWriteFd{-1};
struct sigaction previousInterrupt;
struct sigaction previousTerminate;

void onCapturedSignal(int) {
  int saved = errno;
  int fd = capturedWriteFd.load();
  if (fd >= 0) {
    char byte = 's';
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

Error errnoError(const std::string& what) { return Error(what + ": " + std::strerror(errno)); }

}  // namespace

Result<Cancellation> Cancellation::create() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return errnoError("cancellation pipe");
  return Cancellation(UniqueFd(fds[0]), UniqueFd(fds[1]));
}

void Cancellation::cancel() const {
  // A full pipe is readable already, so a failed write loses nothing.
  char byte = 'c';
  (void)!::write(write_.get(), &byte, 1);
}

bool Cancellation::cancelled() const { return isReadableNow(fd()); }

bool isReadableNow(int fd) {
  if (fd < 0) return false;
  pollfd watched{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&watched, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (watched.revents & (POLLIN | POLLHUP)) != 0;
}

SignalCapture::SignalCapture(Cancellation cancellation) : cancellation_(std::move(cancellation)) {}

Result<std::unique_ptr<SignalCapture>> SignalCapture::start() {
  ORV_ASSIGN_OR_RETURN(Cancellation cancellation, Cancellation::create());
  std::unique_ptr<SignalCapture> capture(new SignalCapture(std::move(cancellation)));
  int expected = -1;
  if (!capturedWriteFd.compare_exchange_strong(expected, capture->cancellation_.write_.get())) {
    return Error("signals are captured already");
  }
  struct sigaction handler = {};
  handler.sa_handler = onCapturedSignal;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &handler, &previousInterrupt) != 0) {
    capturedWriteFd.store(-1);
    return errnoError("capturing SIGINT");
  }
  if (::sigaction(SIGTERM, &handler, &previousTerminate) != 0) {
    Error error = errnoError("capturing SIGTERM");
    ::sigaction(SIGINT, &previousInterrupt, nullptr);
    capturedWriteFd.store(-1);
    return error;
  }
  capture->installed_ = true;
  return capture;
}

SignalCapture::~SignalCapture() {
  if (!installed_) return;
  ::sigaction(SIGINT, &previousInterrupt, nullptr);
  ::sigaction(SIGTERM, &previousTerminate, nullptr);
  capturedWriteFd.store(-1);
}

}  // namespace orvanta
