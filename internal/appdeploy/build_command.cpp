#include "internal/appdeploy/build_command.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "internal/support/env.h"
#include "internal/support/process.h"
#include "internal/support/text.h"

namespace orvanta::appdeploy {
namespace {

// Set to fixed values after the caller's environment.
constexpr std::string_view replacedNames[] = {"CI", "NEXT_TELEMETRY_DISABLED", "NO_COLOR"};

std::string_view entryName(std::string_view entry) {
  return entry.substr(0, std::min(entry.find('='), entry.size()));
}

// Serialises the run's own lines with the readers' even when the caller's log
// is not a wrapped one.
class SerialLog {
 public:
  explicit SerialLog(BuildLog log) : log_(std::move(log)) {}
  bool present() const { return static_cast<bool>(log_); }
  void write(std::string_view stream, std::string_view message) {
    if (!log_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    log_(stream, message);
  }

 private:
  std::mutex mutex_;
  BuildLog log_;
};

class LogReceiver final : public StreamReceiver {
 public:
  explicit LogReceiver(std::shared_ptr<SerialLog> log) : log_(std::move(log)) {}

  void line(OutputStream stream, std::string_view text) override {
    if (!log_->present() || trimSpaceView(text).empty()) return;
    log_->write(outputStreamName(stream), text);
  }
  void readFailed(OutputStream stream, const std::string& error) override {
    if (isBenignClosedPipeError(error)) return;
    log_->write("error", std::string("reading ") + outputStreamName(stream) + " failed: " + error);
  }

 private:
  std::shared_ptr<SerialLog> log_;
};

// Waits for the exit; false when `ctx` ended first (or both were ready).
bool waitForExitOrEnd(StreamedChild& child, const Cancellation& ctx) {
  for (;;) {
    if (ctx.done()) return false;
    Duration limit = ctx.remaining().value_or(Duration::max());
    if (child.waitForExit(limit, ctx.fd())) return !ctx.done();
  }
}

// "npm timed out" at the deadline, "npm interrupted" once the switch was
// thrown (which wins).
std::string endedWord(const std::string& name, const Cancellation& ctx) {
  return name + (ctx.cancelled() ? " interrupted" : " timed out");
}

Error endedError(const std::string& name, const Cancellation& ctx) {
  return Error::wrap(endedWord(name, ctx), *ctx.err());
}

}  // namespace

std::vector<std::string> buildChildEnvironment(const std::vector<std::string>& base) {
  std::vector<std::string> env;
  env.reserve(base.size() + 3);
  for (const std::string& entry : base) {
    std::string_view name = entryName(entry);
    bool replaced = std::any_of(std::begin(replacedNames), std::end(replacedNames),
                                [&](std::string_view r) { return r == name; });
    if (!replaced && !isChildWithheldCredential(name)) env.push_back(entry);
  }
  env.emplace_back("CI=1");
  env.emplace_back("NEXT_TELEMETRY_DISABLED=1");
  env.emplace_back("NO_COLOR=1");
  return env;
}

bool isBenignClosedPipeError(std::string_view error) {
  return error.find("file already closed") != std::string_view::npos;
}

Status runBuildCommand(const Cancellation& ctx, ProcessRunner& processes, const std::string& dir,
                       const std::string& name, const std::vector<std::string>& args,
                       const BuildLog& log, const std::vector<std::string>& env,
                       const CommandWaits& waits) {
  if (ctx.cancelled()) return endedError(name, ctx);
  auto serial = std::make_shared<SerialLog>(log);
  serial->write("command", name + " " + joinTexts(args, " "));

  StreamedProcessSpec spec{name, args, dir, env, maxBuildLineBytes};
  ORV_ASSIGN_OR_RETURN(auto child,
                       processes.startStreamed(spec, std::make_shared<LogReceiver>(serial)));

  if (!waitForExitOrEnd(*child, ctx)) {
    // Kill before logging: a log line may wait on a slow platform request.
    if (waits.killOnTimeout) child->killGroup();
    serial->write("error", endedWord(name, ctx) + "; killing process group");
    if (!child->waitForExit(waits.killWait, -1)) {
      serial->write("error", name + " did not exit after SIGKILL; returning " +
                                 (ctx.cancelled() ? "interruption" : "timeout"));
      return endedError(name, ctx);
    }
  }
  for (int reader = 0; reader < 2; ++reader) {
    // A killed group's readers may still be draining; only a command that
    // ended by itself owes an explanation for a pipe left open.
    if (!child->waitForReader(waits.readerWait) && !ctx.cancelled()) {
      serial->write("warning", name + " output stream did not close after command exit");
    }
  }
  // Stops the readers before returning: no line reaches `log` after this.
  ChildExit exit = *child->exit();
  child.reset();

  if (ctx.done()) return endedError(name, ctx);
  if (!exit.success()) return Error::wrap(name + " failed", Error(exit.describe()));
  return okStatus();
}

}  // namespace orvanta::appdeploy
