/*
 * Runs a child whose stdout and stderr go through pipes to three threads: a waiter that records
 * the exit, and two readers that split each stream into lines for a StreamReceiver. All three
 * share one Shared block through shared_ptr, so a thread detached by the handle keeps what it
 * uses. start makes three control pipes (stop, exit, reader done) and the two output pipes, spawns
 * the child, drops its own copies of the write ends and starts the threads. The exit is stored
 * under `mutex` and announced by a byte on the exit pipe, which waitForExit polls. Each reader
 * writes one byte on the reader-done pipe when it ends. The destructor sets `stopping` under
 * `deliverMutex` and writes to the stop pipe, so readers quit and the receiver is not entered
 * afterwards.
 */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "internal/support/process.h"
#include "internal/support/spawn.h"

namespace orvanta {

using namespace spawn_detail;

struct StreamedProcess::Shared {
  pid_t pid = -1;
  std::shared_ptr<StreamReceiver> receiver;
  // 0 means lines have no length limit.
  std::size_t maxLineBytes = 0;

  // The exit, under `mutex`.
  std::mutex mutex;
  // Once reaped, the pid and its group id may name another process, so killGroup checks this flag
  // under the same lock and does nothing.
  bool reaped = false;
  std::optional<ChildExit> exit;

  // Held for every call into the receiver and when the handle stops the
  // readers, so the receiver is never entered once the handle is gone.
  std::mutex deliverMutex;
  bool stopping = false;

  // Readable once the handle is gone: wakes readers blocked on a pipe.
  UniqueFd stopRead, stopWrite;
  // Readable once the exit is in.
  UniqueFd exitRead, exitWrite;
  // One byte for each reader that has finished, taken by waitForReader.
  UniqueFd readerDoneRead, readerDoneWrite;

  // Set as the last thing each thread does (waiter, stdout, stderr).
  std::atomic<bool> finished[3] = {false, false, false};
};

namespace {

using Shared = StreamedProcess::Shared;

// A normal exit fills only exitCode and a killing signal fills only signal; for example, a child
// killed by SIGKILL gives signal 9, and exitCode keeps its default.
ChildExit exitFromStatus(int status) {
  ChildExit exit;
  if (WIFEXITED(status)) exit.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

// Only EINTR is retried; any other write failure is dropped.
void writeByte(int fd) {
  char byte = 'x';
  while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// Learns of the exit without reaping, so that a kill sent meanwhile still
// reaches the right group; then reaps under the lock that kills take.
void waitForChild(const std::shared_ptr<Shared>& shared) {
  siginfo_t info{};
  int rc;
  do {
    // WNOWAIT leaves the child a zombie, so its pid and group stay reserved until waitpid below
    // reaps it under the lock.
    rc = ::waitid(P_PID, static_cast<id_t>(shared->pid), &info, WEXITED | WNOWAIT);
  } while (rc != 0 && errno == EINTR);
  // errno is saved before taking the lock so that later calls cannot change it.
  int waitErrno = rc != 0 ? errno : 0;

  // The lock is held across waitpid and `reaped = true`, so a killGroup call runs either before
  // the reap or after the flag is set, never between the two.
  std::lock_guard<std::mutex> lock(shared->mutex);
  ChildExit exit;
  if (waitErrno != 0) {
    exit.waitError = "wait: " + errnoText(waitErrno);
  } else {
    int status = 0;
    pid_t got;
    do {
      got = ::waitpid(shared->pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == shared->pid) {
      exit = exitFromStatus(status);
    } else {
      exit.waitError = "wait: " + errnoText(errno);
    }
  }
  shared->reaped = true;
  shared->exit = exit;
  // The byte is written after `exit` is stored, so a thread woken by it finds the exit. The byte
  // is never read, so the pipe stays readable from then on.
  writeByte(shared->exitWrite.get());
}

// Splits one stream into lines and hands them to the receiver.
class LineReader {
 public:
  LineReader(std::shared_ptr<Shared> shared, OutputStream which)
      : shared_(std::move(shared)), which_(which) {}

  // Lines that a chunk completes are delivered in order, and the rest waits in `pending_`. For
  // example, with pending "ab" and chunk "c\nde", "abc" is delivered and "de" is kept. After a
  // failure all further data is dropped.
  void consume(std::string_view chunk) {
    if (failed_) return;
    for (std::size_t nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      std::string_view text = chunk.substr(0, nl);
      chunk.remove_prefix(nl + 1);
      if (pending_.empty()) {
        // A false return means the reader has just failed, so the rest of the chunk is discarded.
        if (!lineComplete(text)) return;
      } else {
        pending_ += text;
        std::string line = std::move(pending_);
        // A moved-from string has an unspecified value, so it is cleared before reuse.
        pending_.clear();
        if (!lineComplete(line)) return;
      }
    }
    pending_ += chunk;
    // An unfinished line fails as soon as it passes the limit. Memory is therefore bounded by the
    // limit plus one read.
    if (tooLong(pending_.size())) fail("line too long");
  }

  // The end of the stream: a last line without a line feed counts too.
  void finish() {
    if (!failed_ && !pending_.empty()) lineComplete(pending_);
    pending_.clear();
  }

  // At most one failure is reported per stream. The buffer is freed because no more lines will be
  // kept.
  void fail(const std::string& error) {
    if (failed_) return;
    failed_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    std::lock_guard<std::mutex> lock(shared_->deliverMutex);
    if (!shared_->stopping) shared_->receiver->readFailed(which_, error);
  }

  bool failed() const { return failed_; }

 private:
  // The limit is inclusive: with maxLineBytes 3, "abc" passes and "abcd" fails.
  bool tooLong(std::size_t size) const {
    return shared_->maxLineBytes > 0 && size > shared_->maxLineBytes;
  }

  bool lineComplete(std::string_view line) {
    if (tooLong(line.size())) {
      fail("line too long");
      return false;
    }
    // The '\r' of a CRLF ending is removed after the length check, so it still counts toward the
    // limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The receiver is called under deliverMutex. The destructor takes the same lock to set
    // `stopping`, so once it has done so no call is in progress and none can start.
    std::lock_guard<std::mutex> lock(shared_->deliverMutex);
    if (!shared_->stopping) shared_->receiver->line(which_, line);
    return true;
  }

  std::shared_ptr<Shared> shared_;
  OutputStream which_;
  std::string pending_;
  bool failed_ = false;
};

bool stopRequested(const std::shared_ptr<Shared>& shared) {
  std::lock_guard<std::mutex> lock(shared->deliverMutex);
  return shared->stopping;
}

// Reads the stream to its end (or until the handle stops the readers); the
// descriptor is this reader's and closed only here, once reading is over.
void readStream(const std::shared_ptr<Shared>& shared, OutputStream which, UniqueFd fd) {
  // Non-blocking reads let the inner loop drain the pipe until EAGAIN and then go back to poll,
  // which also watches the stop pipe.
  setNonBlocking(fd.get());
  LineReader reader(shared, which);
  std::string buffer(65536, '\0');
  bool ended = false;
  while (!ended) {
    pollfd fds[2] = {{fd.get(), POLLIN, 0}, {shared->stopRead.get(), POLLIN, 0}};
    // There is no timeout; only data, end of stream, an error or the stop pipe ends the wait.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      reader.fail("poll: " + errnoText(errno));
      break;
    }
    // Stop is checked before data. Returning this way skips finish(), so a partial last line is
    // not delivered.
    if (fds[1].revents != 0) break;
    // POLLHUP also counts here; the read loop then gets 0 and the stream ends.
    if (fds[0].revents == 0) continue;
    for (;;) {
      ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
      if (got > 0) {
        reader.consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        // Stop is checked after every chunk, so a reader in a long burst of data still quits soon
        // after the handle goes.
        if (stopRequested(shared)) return;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // The error is reported and the stream then treated as ended; finish() after a failure does
      // nothing.
      if (got < 0) reader.fail(errnoText(errno));
      ended = true;
      break;
    }
  }
  if (ended) reader.finish();
}

// Called however readStream ended, so each reader adds exactly one byte.
void completeReader(const std::shared_ptr<Shared>& shared) {
  writeByte(shared->readerDoneWrite.get());
}

}  // namespace

// A wait error takes precedence. A signal is shown by its strsignal name with a lower-case first
// letter (SIGKILL gives "signal: killed" on glibc), and otherwise the text is "exit status
// <code>".
std::string ChildExit::describe() const {
  if (!waitError.empty()) return waitError;
  if (signal != 0) {
    const char* name = ::strsignal(signal);
    std::string text = name ? name : ("signal " + std::to_string(signal));
    if (!text.empty()) {
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return "signal: " + text;
  }
  return "exit status " + std::to_string(exitCode);
}

StreamedProcess::StreamedProcess(std::shared_ptr<Shared> shared, Clock& clock)
    : shared_(std::move(shared)), clock_(clock) {}

Result<std::unique_ptr<StreamedProcess>> StreamedProcess::start(
    const StreamedProcessSpec& spec, std::shared_ptr<StreamReceiver> receiver, Clock& clock) {
  // If any step up to the spawn fails, the pipes made so far are closed by their UniqueFd
  // destructors.
  ORV_ASSIGN_OR_RETURN(PipePair stop, makePipe());
  ORV_ASSIGN_OR_RETURN(PipePair exited, makePipe());
  ORV_ASSIGN_OR_RETURN(PipePair readerDone, makePipe());
  SpawnPlan plan;
  ORV_ASSIGN_OR_RETURN(plan.out, makePipe());
  ORV_ASSIGN_OR_RETURN(plan.err, makePipe());
  SpawnRequest request{spec.program, spec.args, spec.dir, spec.env};
  ORV_ASSIGN_OR_RETURN(pid_t pid, spawnChild(request, plan));
  // Our copies of the child's ends must go, or the pipes never end.
  plan.out->write.reset();
  plan.err->write.reset();

  auto shared = std::make_shared<Shared>();
  shared->pid = pid;
  shared->receiver = std::move(receiver);
  shared->maxLineBytes = spec.maxLineBytes;
  shared->stopRead = std::move(stop.read);
  shared->stopWrite = std::move(stop.write);
  shared->exitRead = std::move(exited.read);
  shared->exitWrite = std::move(exited.write);
  // A non-blocking read end lets waitForReader take a byte without blocking, then fall back to
  // waiting against a deadline.
  setNonBlocking(readerDone.read.get());
  shared->readerDoneRead = std::move(readerDone.read);
  shared->readerDoneWrite = std::move(readerDone.write);

  std::unique_ptr<StreamedProcess> process(new StreamedProcess(shared, clock));
  auto threads = process->startThreads(std::move(plan.out->read), std::move(plan.err->read));
  // On failure the handle is destroyed on return, and its destructor stops any reader already
  // started.
  if (!threads) return threads.error();
  return process;
}

Status StreamedProcess::startThreads(UniqueFd out, UniqueFd err) {
  // The lambdas capture this shared_ptr rather than `this`, so a thread never touches the handle
  // itself.
  auto shared = shared_;
  try {
    threads_.emplace_back([shared] {
      waitForChild(shared);
      shared->finished[0] = true;
    });
  } catch (const std::exception& e) {
    // Without a waiter the child is reaped here.
    ::kill(-shared->pid, SIGKILL);
    // This blocking waitpid ends only after the SIGKILL above has taken effect.
    int status = 0;
    while (::waitpid(shared->pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Setting the flag makes later killGroup calls do nothing.
    shared->reaped = true;
    return Error(std::string("start waiter thread: ") + e.what());
  }
  UniqueFd fds[2] = {std::move(out), std::move(err)};
  for (int i = 0; i < 2; ++i) {
    OutputStream which = i == 0 ? OutputStream::stdoutStream : OutputStream::stderrStream;
    try {
      threads_.emplace_back([shared, which, i, fd = std::make_shared<UniqueFd>(std::move(fds[i]))] {
        try {
          readStream(shared, which, std::move(*fd));
        } catch (...) {
          // Nothing may escape a thread; the stream just ends early.
        }
        completeReader(shared);
        shared->finished[i + 1] = true;
      });
    } catch (const std::exception& e) {
      // The waiter is already running and reaps the child. A reader that was started sees end of
      // stream once the group is dead.
      killGroup();
      return Error(std::string("start reader thread: ") + e.what());
    }
  }
  return okStatus();
}

StreamedProcess::~StreamedProcess() {
  {
    std::lock_guard<std::mutex> lock(shared_->deliverMutex);
    shared_->stopping = true;
  }
  char wake = 'x';
  // The byte is never read, so the stop pipe stays readable and wakes both readers, however many
  // polls they make.
  while (::write(shared_->stopWrite.get(), &wake, 1) < 0 && errno == EINTR) {
  }
  for (std::size_t i = 0; i < threads_.size(); ++i) {
    // A finished thread can be joined at once. Any other is detached, and its shared_ptr keeps
    // Shared alive until it ends.
    if (shared_->finished[i]) {
      threads_[i].join();
    } else {
      threads_[i].detach();  // it holds only `shared_` and ends on its own
    }
  }
}

// Returns true once the exit is recorded, and false on timeout or when cancelFd becomes readable.
// A negative cancelFd leaves only the exit pipe watched. The exit is checked before and after each
// wait, so an exit that arrives with a timeout still returns true.
bool StreamedProcess::waitForExit(Duration limit, int cancelFd) {
  const Clock::TimePoint until = saturatingDeadline(clock_.now(), limit);
  for (;;) {
    if (exit()) return true;
    pollfd fds[2] = {{shared_->exitRead.get(), POLLIN, 0}, {cancelFd, POLLIN, 0}};
    std::span<pollfd> watched(fds, cancelFd >= 0 ? std::size_t{2} : std::size_t{1});
    int n = clock_.waitForEvents(watched, timeLeft(clock_.now(), until));
    if (exit()) return true;
    if (n <= 0 || fds[1].revents != 0) return false;
  }
}

std::optional<ChildExit> StreamedProcess::exit() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->exit;
}

// The negative pid addresses the whole process group that spawnChild created with the child as
// leader. Holding the lock keeps the reap from happening meanwhile.
bool StreamedProcess::killGroup() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->reaped) return false;
  return ::kill(-shared_->pid, SIGKILL) == 0;
}

// Each successful call takes one byte, so two true results mean both readers have ended. False
// means the deadline passed or the read failed.
bool StreamedProcess::waitForReader(Duration limit) {
  const Clock::TimePoint until = saturatingDeadline(clock_.now(), limit);
  pollfd done{shared_->readerDoneRead.get(), POLLIN, 0};
  for (;;) {
    char byte;
    ssize_t got = ::read(done.fd, &byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    if (clock_.waitForEvents(std::span<pollfd>(&done, 1), timeLeft(clock_.now(), until)) <= 0) {
      return false;
    }
  }
}

}  // namespace orvanta
