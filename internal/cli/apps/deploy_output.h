// What the deploy command prints: progress lines on standard error
// ("orvanta deploy: " and the text), stage timings with their summary, and
// the final reply for people.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/context.h"
#include "internal/support/clock.h"
#include "internal/support/duration.h"

namespace orvanta::cli {

// Rounded to 100 ms from one second up, else to the millisecond (halves away
// from zero), written as 1.2s, 350ms, 2m3.4s, 1h0m5s or 0s.
std::string formatDeployDuration(Duration d);

// One progress line: "orvanta deploy: " + text + "\n" on standard error,
// with terminal controls escaped (the text may quote the platform).
void printDeployProgress(Context& ctx, std::string_view text);
// The same line with the text's bytes as they are: the output of the user's
// own build tools in a local build, which may colour their lines.
void printDeployChildLine(Context& ctx, std::string_view text);

// The reply re-indented with two blanks when it is JSON, else
// "deploy <label>\n<trimmed reply>\n".
void printDeployCreated(Console& console, std::string_view reply, std::string_view label);

struct deployTimingItem {
  std::string Name;
  Duration Elapsed{0};
  std::string Metadata;
};

class deployTimings;

// A running stage; done() records it. A stage that fails is never done, so
// it is missing from the summary.
class deployTimingStage {
 public:
  deployTimingStage() = default;
  deployTimingStage(deployTimings* parent, std::string name, Clock::TimePoint start)
      : parent_(parent), name_(std::move(name)), start_(start) {}

  // Records the elapsed time and prints "stage %s completed in %s" (with
  // " %s" and the metadata when it is not blank).
  void done(std::string_view metadata = {});

 private:
  deployTimings* parent_ = nullptr;
  std::string name_;
  std::optional<Clock::TimePoint> start_;
};

// The stages of one run, measured on the context's clock.
class deployTimings {
 public:
  explicit deployTimings(Context& ctx) : ctx_(ctx), started_(ctx.clock.now()) {}

  // Prints "stage %s started".
  deployTimingStage start(std::string name);
  // Prints "timing summary" with every finished stage in order and the total.
  void print() const;

  const std::vector<deployTimingItem>& items() const { return items_; }

 private:
  friend class deployTimingStage;
  Context& ctx_;
  Clock::TimePoint started_;
  std::vector<deployTimingItem> items_;
};

}  // namespace orvanta::cli
