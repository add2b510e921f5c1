/*
 * Implements cancellation over a non-blocking pipe shared by all copies: cancel writes a byte,
 * cancelled polls the reading end without waiting, and deadlines are time points compared against
 * the clock on each query. Copies made by withTimeout share the pipe through a shared pointer and
 * can only move the deadline earlier.
 */
#include "internal/support/cancellation.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "internal/support/unique_fd.h"

namespace orvanta {

struct Cancellation::Switch {
  UniqueFd read;
  UniqueFd write;
};

Result<Cancellation> Cancellation::create(Clock& clock) {
  int fds[2];
  // Non-blocking keeps cancel from stalling once the pipe is full; close-on-exec keeps both ends
  // out of programs started through exec.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Error(std::string("cancellation pipe: ") + std::strerror(errno));
  }
  auto sw = std::make_shared<Switch>();
  sw->read = UniqueFd(fds[0]);
  sw->write = UniqueFd(fds[1]);
  return Cancellation(std::move(sw), clock);
}

Cancellation Cancellation::never(Clock& clock) { return Cancellation(nullptr, clock); }

Cancellation Cancellation::withTimeout(Duration timeout) const {
  Cancellation child = *this;
  TimePoint end = saturatingDeadline(clock_->now(), timeout);
  // Keeps the earlier deadline: a 1 h copy of a cancellation that ends in 1 min still ends after 1
  // min.
  if (!deadline_ || end < *deadline_) child.deadline_ = end;
  return child;
}

void Cancellation::cancel() const {
  // A full pipe is readable already, so a failed write loses nothing.
  char byte = 'c';
  if (switch_) (void)!::write(switch_->write.get(), &byte, 1);
}

int Cancellation::fd() const { return switch_ ? switch_->read.get() : -1; }

bool Cancellation::cancelled() const { return isReadableNow(fd()); }

std::optional<Duration> Cancellation::remaining() const {
  if (!deadline_) return std::nullopt;
  TimePoint now = clock_->now();
  // Clamps to zero so callers never get a negative wait.
  if (now >= *deadline_) return Duration(0);
  return std::chrono::duration_cast<Duration>(*deadline_ - now);
}

std::optional<Error> Cancellation::err() const {
  if (cancelled()) return Error("context canceled");
  if (deadline_ && clock_->now() >= *deadline_) {
    return Error("context deadline exceeded").withTimedOut();
  }
  return std::nullopt;
}

bool isReadableNow(int fd) {
  if (fd < 0) return false;
  pollfd watched{fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&watched, 1, 0);
  } while (n < 0 && errno == EINTR);
  return n > 0 && (watched.revents & (POLLIN | POLLHUP)) != 0;
}

}  // namespace orvanta
