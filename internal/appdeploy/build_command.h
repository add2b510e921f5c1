// One outside program of a local build (package manager, installer, builder)
// run under a deadline, its output fed line by line into the build log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/appdeploy/build_log.h"
#include "internal/support/cancellation.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/process_runner.h"

namespace orvanta::appdeploy {

// The longest line text a build log takes from a child (its line feed must
// still fit in the 1 MiB line buffer).
inline constexpr std::size_t maxBuildLineBytes = 1048575;

// The environment of a build child: `base` in its order without CI,
// NEXT_TELEMETRY_DISABLED, NO_COLOR and the platform and Supabase
// credentials (childWithheldCredentials), which downloaded install scripts
// and builders have no business seeing, then
// "CI=1", "NEXT_TELEMETRY_DISABLED=1" and "NO_COLOR=1".
std::vector<std::string> buildChildEnvironment(const std::vector<std::string>& base);

// How long a run waits once the child's end is near.
struct CommandWaits {
  Duration killWait = std::chrono::seconds(10);   // for the exit after the kill
  Duration readerWait = std::chrono::seconds(2);  // for each output stream after the exit
  // Tests turn the kill off to see a child outlive it.
  bool killOnTimeout = true;
};

// Runs `name` with `args` in `dir` under `ctx`, started through `processes`
// with exactly `env` as its environment. Logs the "command" line, then every
// non-blank line of both streams as it arrives. When `ctx` ends first the
// child's process group is killed, and a child still there `killWait` later
// is left behind with the error "%s timed out: %w" at once. Errors: the
// start's own error unchanged, "%s failed: %w" with the exit, "%s timed out:
// %w" with the context's error. Once the switch of `ctx` is thrown nothing
// more is started: the run answers that error at once, without a line.
// No call into `log` comes from this run after it has returned.
Status runBuildCommand(const Cancellation& ctx, ProcessRunner& processes, const std::string& dir,
                       const std::string& name, const std::vector<std::string>& args,
                       const BuildLog& log, const std::vector<std::string>& env,
                       const CommandWaits& waits = {});

// True when the error text contains "file already closed".
bool isBenignClosedPipeError(std::string_view error);

}  // namespace orvanta::appdeploy
