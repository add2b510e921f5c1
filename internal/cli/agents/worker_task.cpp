// One leased job run on this machine: a local HTTP endpoint or a shell command.
#include "internal/cli/agents/worker.h"
#include "internal/support/env.h"
#include "internal/support/http.h"
#include "internal/support/process.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Returns the output, setting UsageAt only when the pointer names an object member. With "/usage",
// {"usage":{"tokens":3}} records the pointer, while {"usage":5} or an output that is not an object
// records none.
workerTaskResult withUsageAt(JSON output, const char* usagePointer) {
  JSON::json_pointer at(usagePointer);
  bool holdsUsage = output.is_object() && output.contains(at) && output[at].is_object();
  workerTaskResult result{std::move(output), std::nullopt};
  if (holdsUsage) result.UsageAt = at;
  return result;
}

// The job's input with "model" set to the upstream model, when one is given.
JSON chatPayload(const JSON& input, const std::string& upstreamModel) {
  // An input that is not an object is replaced by an empty object. A given upstream model
  // overwrites any model the input carried.
  JSON payload = input.is_object() ? copyJSON(input) : JSON::object();
  if (!upstreamModel.empty()) payload["model"] = upstreamModel;
  return payload;
}

JSON textsObject(std::string stdoutText, std::string stderrText) {
  JSON output = JSON::object();
  output["stdout"] = std::move(stdoutText);
  output["stderr"] = std::move(stderrText);
  return output;
}

// The reply as the task's output: an object as it is, null as null, anything
// else as the text of the body.
JSON localReplyObject(const std::string& body) {
  // An array, string or number, or a body that does not parse, is kept whole under "body"; "[1]"
  // gives {"body":"[1]"}.
  auto parsed = parseJSON(body);
  if (parsed && (parsed->is_object() || parsed->is_null())) return std::move(*parsed);
  JSON wrapped = JSON::object();
  wrapped["body"] = body;
  return wrapped;
}

// The command runs a stranger's job: none of the platform's or Supabase's
// credentials reach it.
std::vector<std::string> commandEnvironment(const Environment& env) {
  Environment child = env;
  // Each name in childWithheldCredentials is removed from a copy, so the worker's own environment
  // is left as it was.
  for (std::string_view secret : childWithheldCredentials) child.unset(secret);
  return child.entries();
}

std::string quotedStderr(const ProcessResult& run) {
  std::string text = trimSpace(run.stderrText);
  // When stderr was cut, a note with the byte limit follows the trimmed text.
  if (run.stderrCut) text += " [stderr cut at " + std::to_string(workerMaxStderrBytes) + " bytes]";
  return text;
}

std::string runFailure(const ProcessResult& run, Duration timeout) {
  // A timeout is checked before cancellation, so a run flagged as both reads as timed out.
  if (run.timedOut) return "command timed out after " + formatDuration(timeout);
  if (run.cancelled) return "command cancelled";
  return describeExit(run);
}

}  // namespace

Result<workerTaskResult> runCLIWorkerTask(Context& ctx, const workerTaskBounds& bounds,
                                          const cliWorkerJob& job, const workerRunConfig& config) {
  // The kind picks how the job runs; any kind other than these three is an error.
  if (config.Kind == "http_json") {
    ORV_ASSIGN_OR_RETURN(JSON reply, postLocalJSON(ctx, bounds, config.Endpoint, job.Input));
    return withUsageAt(std::move(reply), "/usage");
  }
  if (config.Kind == "openai_chat") {
    JSON payload = chatPayload(job.Input, config.UpstreamModel);
    ORV_ASSIGN_OR_RETURN(JSON reply, postLocalJSON(ctx, bounds, config.Endpoint, payload));
    // The chat reply is nested under "response", which is why its usage is looked for at
    // /response/usage.
    JSON output = JSON::object();
    output["response"] = std::move(reply);
    return withUsageAt(std::move(output), "/response/usage");
  }
  if (config.Kind == "command") return runWorkerCommand(ctx, bounds, config.Command, job.Input);
  return Error("unsupported worker kind " + quote(config.Kind));
}

Result<JSON> postLocalJSON(Context& ctx, const workerTaskBounds& bounds, std::string_view endpoint,
                           const JSON& payload) {
  JSONWriter w;
  w.value(payload);
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  // The job's cancellation and the reply size limit go with the exchange, and a failing status is
  // reported with this prefix.
  ExchangeBasis basis{.environment = ctx.env,
                      .cancellation = bounds.Cancel,
                      .maxReplyBytes = workerMaxReplyBytes,
                      .statusFailure = "local endpoint returned"};
  ORV_ASSIGN_OR_RETURN(HTTPExchange exchange,
                       newExchange("POST", std::string(endpoint), std::move(basis)));
  exchange.headers = {{"Content-Type", "application/json"}};
  exchange.body = bodyFromBytes(std::move(body));
  exchange.timeout = bounds.Timeout;
  ORV_ASSIGN_OR_RETURN(std::string reply, sendExchange(ctx.transport, exchange));
  return localReplyObject(reply);
}

Result<workerTaskResult> runWorkerCommand(Context& ctx, const workerTaskBounds& bounds,
                                          const std::string& command, const JSON& input) {
  JSONWriter w;
  w.value(input);
  ORV_ASSIGN_OR_RETURN(std::string stdinText, w.finish());
  ProcessSpec spec;
  spec.program = "sh";
  // The command runs through sh -c and reads the job input as JSON on stdin.
  spec.args = {"-c", command};
  spec.env = commandEnvironment(ctx.env);
  spec.input = std::move(stdinText);
  spec.timeout = bounds.Timeout;
  spec.cancelFd = bounds.Cancel.fd();
  // What the command's own background children write counts, and none of
  // them outlives the task.
  spec.waitForGroup = true;
  spec.maxStdoutBytes = workerMaxReplyBytes;
  spec.maxStderrBytes = workerMaxStderrBytes;

  auto run = ctx.processes.run(spec);
  // A run that could not be started keeps its message, with the same ": " tail as the other
  // failures.
  if (!run) return Error(run.error().message() + ": ");
  std::string stderrText = quotedStderr(*run);
  // A failed run's message is its reason, then ": ", then the trimmed stderr, which may be empty,
  // as in "command cancelled: ".
  if (!run->success()) return Error(runFailure(*run, bounds.Timeout) + ": " + stderrText);
  // Cut output matters only for a run that succeeded, since failed runs have returned above.
  if (run->stdoutCut) {
    return Error("command output is larger than " + std::to_string(workerMaxReplyBytes) + " bytes");
  }
  std::string stdoutText = trimSpace(run->stdoutText);
  // Empty output still reports stderr, beside an empty stdout.
  if (stdoutText.empty()) return workerTaskResult{textsObject("", stderrText), std::nullopt};
  auto parsed = parseJSON(stdoutText);
  // An object becomes the output as it is, with its usage at /usage; JSON null becomes a null
  // output.
  if (parsed && parsed->is_object()) return withUsageAt(std::move(*parsed), "/usage");
  if (parsed && parsed->is_null()) return workerTaskResult{JSON(), std::nullopt};
  // Arrays, scalars and text that is not JSON come back as the trimmed stdout beside the stderr.
  return workerTaskResult{textsObject(std::move(stdoutText), stderrText), std::nullopt};
}

}  // namespace orvanta::cli
