// Child programs: the one runner behind every program the CLI starts (npm,
// the browser opener, build tools, worker commands).
//
// The child runs in a process group of its own, with no descriptor of ours
// but the three standard ones and default signal dispositions. Both output
// streams and standard input are served from the calling thread by one poll
// loop, so line callbacks are never entered twice at once and a child that
// fills one pipe never blocks while the other is read.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/support/clock.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/spawn.h"

namespace orvanta {

enum class OutputStream { stdoutStream, stderrStream };

// Name of a stream as the build log writes it: "stdout" or "stderr".
const char* outputStreamName(OutputStream stream);

// One line of output, without its line feed (a carriage return before it is
// kept). A last line without a line feed is delivered when its stream ends.
using LineCallback = std::function<void(OutputStream stream, std::string_view line)>;

struct ProcessSpec {
  // A name without "/" is looked up on the PATH of `env` (absolute entries
  // only); a name with "/" is used as given (relative to `dir` when it is
  // relative).
  std::string program;
  std::vector<std::string> args;  // after the program name
  std::string dir;                // working directory; empty: ours

  // The child's whole environment, "NAME=value" entries: nothing of this
  // process's own reaches the child unless it is listed here.
  std::vector<std::string> env;

  // Contents fed to standard input, then closed; nullopt: /dev/null.
  std::optional<std::string> input;

  // Whether each output stream goes to a pipe we read (true) or /dev/null.
  bool captureStdout = true;
  bool captureStderr = true;
  // Whether captured bytes are kept in the result; lines reach onLine either way.
  bool keepOutput = true;
  // At most this many bytes of each stream are kept; the rest is still read
  // (and reaches onLine) but dropped, and the result says the text was cut.
  // 0: no limit.
  std::size_t maxStdoutBytes = 0;
  std::size_t maxStderrBytes = 0;

  LineCallback onLine;
  // A line longer than this many bytes stops the line delivery of its stream
  // (the rest is still read and dropped) and calls onLineTooLong once.
  // 0: no limit.
  std::size_t maxLineBytes = 0;
  std::function<void(OutputStream stream)> onLineTooLong;

  // After this the whole process group is killed; 0: no deadline.
  Duration timeout{0};
  // A descriptor that turns readable when the run is to be cancelled (a
  // signal's self-pipe, say); the group is then killed as on a time-out.
  int cancelFd = -1;
  // How long output is still read after the child ended (a descendant may
  // hold a pipe open).
  Duration drainGrace = std::chrono::seconds(2);
  // Kill what is left of the process group once the child has exited.
  bool killGroupAfterExit = false;
  // The run lasts until the child has exited and its output streams have
  // ended, however long a descendant holds them open (drainGrace then only
  // bounds the reading after a kill). The deadline and cancelFd stay in force
  // for the whole run and kill the group; what is left of the group when the
  // run ends is killed.
  bool waitForGroup = false;
  // How long to wait for the child after a kill before giving up on it (it
  // is reaped in the background then).
  Duration killWait = std::chrono::seconds(10);

  // Told the child's process id once it has started.
  std::function<void(int pid)> onStarted;
};

struct ProcessResult {
  bool exited = false;  // false only when the child outlived killWait
  int exitCode = -1;    // when it exited by itself
  int signal = 0;       // when a signal ended it
  bool timedOut = false;
  bool cancelled = false;
  bool stdoutLeftOpen = false;  // the stream had not ended when reading stopped
  bool stderrLeftOpen = false;
  bool stdoutCut = false;  // more bytes came than maxStdoutBytes
  bool stderrCut = false;
  std::string stdoutText;
  std::string stderrText;

  bool success() const { return exited && signal == 0 && exitCode == 0 && !timedOut && !cancelled; }
};

// Starts the child and waits for it, its deadlines and waits read on
// `clock`. The error is a failure to start it
// (`exec: "npm": executable file not found in $PATH`,
// `fork/exec ./x: permission denied`) or to set up its pipes.
Result<ProcessResult> runProcess(const ProcessSpec& spec, Clock& clock);

// The exit as text: "exit status 2", "signal: killed", "signal: terminated".
std::string describeExit(const ProcessResult& result);

// Starts a child that is never waited for by the caller: standard streams on
// /dev/null, own process group, reaped in the background so no zombie stays.
// The program is found and `env` is taken as ProcessSpec's are.
Status startDetached(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env);

// ---------------------------------------------------------------------------
// Streamed children: each output pipe is read by a thread of its own and a
// third thread waits for the exit, while the caller decides how long it waits
// for each of them. The build steps of a local app build run this way.

struct StreamedProcessSpec {
  // Looked up like ProcessSpec::program, on the PATH of `env`.
  std::string program;
  std::vector<std::string> args;
  std::string dir;               // working directory; empty: ours
  std::vector<std::string> env;  // the child's whole environment, "NAME=value"
  // A line longer than this many bytes (not counting its line feed) stops the
  // delivery of its stream; the rest is still read and dropped. 0: no limit.
  std::size_t maxLineBytes = 0;
};

// Receives a streamed child's output on the reader threads: both readers may
// call it at the same time, so it does its own locking. The readers share its
// ownership, so it stays valid for as long as any of them runs.
class StreamReceiver {
 public:
  virtual ~StreamReceiver() = default;
  // One line without its line feed and one carriage return before it; a
  // last line without a line feed counts too.
  virtual void line(OutputStream stream, std::string_view text) = 0;
  // Reading stopped early: a read error, or "line too long".
  virtual void readFailed(OutputStream stream, const std::string& error) = 0;
};

// How a waited-for child ended.
struct ChildExit {
  int exitCode = -1;      // when it exited by itself
  int signal = 0;         // when a signal ended it
  std::string waitError;  // when waiting for it failed
  bool success() const { return waitError.empty() && signal == 0 && exitCode == 0; }
  // "exit status 2", "signal: killed", or the wait error.
  std::string describe() const;
};

// A started streamed child, as the caller sees it.
class StreamedChild {
 public:
  virtual ~StreamedChild() = default;
  // Waits until the exit is in, `limit` has passed (Duration::max(): no
  // limit) or `cancelFd` (-1: none) is readable; true when the exit is in.
  virtual bool waitForExit(Duration limit, int cancelFd) = 0;
  // The exit, once it is in.
  virtual std::optional<ChildExit> exit() const = 0;
  // SIGKILL to the child's process group, as long as the child has not been
  // reaped (so the group id cannot have been reused). False when nothing was sent.
  virtual bool killGroup() = 0;
  // Takes one reader's completion, waiting at most `limit`; false when none came.
  virtual bool waitForReader(Duration limit) = 0;
};

class StreamedProcess final : public StreamedChild {
 public:
  // Starts the child with standard input on /dev/null and both output
  // streams on pipes, then its two readers and its waiter; the caller's
  // waits are read on `clock`. The error is a failure to find or start the
  // program or to set up its pipes or threads.
  static Result<std::unique_ptr<StreamedProcess>> start(const StreamedProcessSpec& spec,
                                                        std::shared_ptr<StreamReceiver> receiver,
                                                        Clock& clock);

  // Tells the readers to stop (a reader blocked on a pipe that a descendant
  // still holds closes its own end and ends), joins the threads that have
  // ended and detaches the others; those hold only shared state and never
  // call the receiver once stopped.
  ~StreamedProcess() override;
  StreamedProcess(const StreamedProcess&) = delete;
  StreamedProcess& operator=(const StreamedProcess&) = delete;

  bool waitForExit(Duration limit, int cancelFd) override;
  std::optional<ChildExit> exit() const override;
  bool killGroup() override;
  bool waitForReader(Duration limit) override;

  struct Shared;

 private:
  StreamedProcess(std::shared_ptr<Shared> shared, Clock& clock);
  Status startThreads(UniqueFd out, UniqueFd err);

  std::shared_ptr<Shared> shared_;
  Clock& clock_;
  std::vector<std::thread> threads_;  // the waiter, then the readers
};

}  // namespace orvanta
