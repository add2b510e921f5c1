/*
 * Runs one capability by id through toolRunner. invoke turns command-line flags into
 * toolCallOptions and prints the reply. invokeWithInputBytes takes an input that is already built
 * and hands the raw reply body back to its caller. Both pass the reply masks to callByID, and a
 * failed status takes precedence over the reply.
 */
#include "internal/cli/tools/invoke.h"

#include <chrono>

#include "internal/cli/frame/request_input.h"
#include "internal/cli/tools/provision_output.h"
#include "internal/cli/tools/tool_runner.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

constexpr const char* invokeUsage =
    "usage: orvanta invoke <capability-id> --input '{...}' [--confirm] [--wait] [--json]";

// The --input object; the literal null passes as no object.
Result<std::optional<JSON>> inputObject(Args flags) {
  std::string text = flagValue(flags, "--input");
  // An absent or empty --input becomes "{}", so the capability gets an empty object rather than no
  // input.
  if (text.empty()) text = "{}";
  ORV_ASSIGN_OR_RETURN(JSON input, decodeInputObject(text));
  if (input.is_null()) return std::optional<JSON>();
  return std::optional<JSON>(std::move(input));
}

}  // namespace

Status invoke(Context& ctx, Args args, const toolResultTables& tables) {
  if (args.empty()) return Error(invokeUsage);
  const std::string& id = args[0];
  Args flags = args.subspan(1);
  auto input = inputObject(flags);
  if (!input) return input.error();

  toolCallOptions options;
  options.Input = std::move(*input);
  options.Confirm = hasFlag(flags, "--confirm");
  options.Wait = hasFlag(flags, "--wait");
  options.Timeout = parseDurationFlag(flags, "--timeout", 10min);
  options.Interval = parseDurationFlag(flags, "--interval", 2s);
  // Progress output follows --wait, so a call without --wait asks for no progress lines.
  options.EmitProgress = options.Wait;

  toolCallOutcome outcome = toolRunner(ctx).callByID(id, options, tables.masks);
  bool json = hasFlag(flags, "--json");
  if (!outcome.status) {
    // A failed call still prints whatever reply body came back, and only then returns the runner's
    // error.
    if (!outcome.result.Raw.empty()) printInvokeResponse(ctx.console, outcome.result.Raw, json);
    return outcome.status;
  }
  printInvokeResponse(ctx.console, outcome.result.Raw, json);
  return okStatus();
}

Result<std::string> invokeWithInputBytes(Context& ctx, const toolReplyMasks& masks,
                                         std::string_view toolID, const JSON& input,
                                         bool revealSecrets) {
  toolCallOptions options;
  options.Input = copyJSON(input);
  // The caller's renderer masks a successful reply unless told to reveal.
  options.Unmasked = revealSecrets ? unmaskedReplies::all : unmaskedReplies::successes;
  toolCallOutcome outcome = toolRunner(ctx).callByID(toolID, options, masks);
  if (!outcome.status) return outcome.status.error();
  return std::move(outcome.result.Raw);
}

}  // namespace orvanta::cli
