/*
 * Produces the deploy command's output. Every progress line goes through progressLine, which adds
 * the "orvanta deploy: " prefix and a newline. It is then written either to the context's error
 * stream or, for child-process lines, straight to the console's byte stream. deployTimings notes
 * its creation time, and start() prints the start line and hands out a stage that holds its start
 * time. Each stage's done() appends an item to its parent in finish order, and print() joins those
 * items with the total since construction.
 */
#include "internal/cli/apps/deploy_output.h"

#include "internal/cli/frame/output.h"
#include "internal/support/text.h"

namespace orvanta::cli {

std::string formatDeployDuration(Duration d) { return formatProgressDuration(d); }

namespace {

std::string progressLine(std::string_view text) {
  std::string line = "orvanta deploy: ";
  line += text;
  line += '\n';
  return line;
}

}  // namespace

void printDeployProgress(Context& ctx, std::string_view text) { ctx.err(progressLine(text)); }

void printDeployChildLine(Context& ctx, std::string_view text) {
  ctx.console.errBytes(progressLine(text));
}

void printDeployCreated(Console& console, std::string_view reply, std::string_view label) {
  if (std::optional<std::string> pretty = prettyJSON(reply)) {
    console.out(*pretty);
    console.out("\n");
    return;
  }
  console.out("deploy " + std::string(label) + "\n" + trimSpace(reply) + "\n");
}

void deployTimingStage::done(std::string_view metadata) {
  // A default-constructed stage has no parent, name or start, so calling done() on it prints and
  // records nothing. Metadata made only of spaces counts as blank and is dropped; other metadata
  // is kept untrimmed.
  if (parent_ == nullptr || name_.empty() || !start_) return;
  Duration elapsed = parent_->ctx_.clock.now() - *start_;
  std::string details = trimSpace(metadata).empty() ? "" : std::string(metadata);
  parent_->items_.push_back({name_, elapsed, details});
  std::string line = "stage " + name_ + " completed in " + formatDeployDuration(elapsed);
  if (!details.empty()) line += " " + details;
  printDeployProgress(parent_->ctx_, line);
}

deployTimingStage deployTimings::start(std::string name) {
  printDeployProgress(ctx_, "stage " + name + " started");
  return deployTimingStage(this, std::move(name), ctx_.clock.now());
}

void deployTimings::print() const {
  std::vector<std::string> parts;
  for (const deployTimingItem& item : items_) {
    parts.push_back(item.Name + "=" + formatDeployDuration(item.Elapsed));
  }
  parts.push_back("total=" + formatDeployDuration(ctx_.clock.now() - started_));
  printDeployProgress(ctx_, "timing summary " + joinTexts(parts, " "));
}

}  // namespace orvanta::cli
