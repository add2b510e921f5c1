/*
 * Runs platform tool calls: `toolRunner` loads the catalog from GET /v1/tools, falling back to GET
 * /v1/capabilities, and finds a tool by id. For a call it checks availability, builds the request,
 * sends it, masks the reply and turns it into a `toolCallResult`. With Wait set, `wait` reads a
 * job id from that result and polls the job on the context's clock until a result, a terminal or
 * failure status, a request error or the time-out ends it. Every request passes `send`, which
 * refuses paths that do not start with "/". Event lines go to stdout as they happen, and progress
 * lines go to stderr while waiting.
 */
#include "internal/cli/tools/tool_runner.h"

#include <chrono>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/tools/tool_reply_masks.h"
#include "internal/support/text.h"
#include "internal/support/unicode_case.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
using toolprotocol::ToolEvent;
using toolprotocol::ToolSpec;

// Applies when toolCallOptions.Timeout is zero or negative, and bounds the whole wait rather than
// one poll.
constexpr Duration defaultWaitTimeout = 10min;
// Applies when Interval is zero or negative; the provisioning test sees exactly one 2s sleep
// between its two polls.
constexpr Duration defaultPollInterval = 2s;

// Lets the path helpers read a result that has no Data: a missing value is passed as one shared
// static null, so the returned reference stays valid.
const JSON& orNull(const std::optional<JSON>& value) {
  static const JSON none;
  return value ? *value : none;
}

// One event line, flushed at once so a reader of the pipe sees it live.
void writeEvent(Console& console, const ToolEvent& event) {
  auto line = encodeJSON(event);
  // An event that fails to encode writes nothing and does not fail the call.
  if (!line) return;
  console.outBytes(*line + "\n");
  console.flush();
}

// Used for the poll, completed, failed and timeout events of a wait; the caller may rename the
// event afterwards, as the poll step does.
ToolEvent jobEvent(std::string name, const ToolSpec& tool, const std::string& jobID,
                   const toolCallResult& result) {
  ToolEvent event;
  event.Event = std::move(name);
  event.ToolID = tool.ID;
  event.ID = jobID;
  event.Status = result.Status;
  if (result.Data) event.Data = copyJSON(*result.Data);
  return event;
}

// The availability gate: empty when the tool may be called.
std::optional<Error> unavailable(const ToolSpec& tool) {
  std::string status = trimSpace(tool.Availability.Status);
  // Only a blank status or exactly "available" after trimming passes, and the comparison is
  // case-sensitive: " Available " trims to "Available" and is refused, as the tests expect.
  if (status.empty() || status == "available") return std::nullopt;
  std::string message = trimSpace(tool.Availability.Reason);
  // Example: status "degraded", no reason, requirements login and billing gives `tool "web.search"
  // is degraded: tool is not available: login; billing`.
  if (message.empty()) message = "tool is not available";
  if (!tool.Availability.Requirements.empty()) {
    message += ": " + joinTexts(tool.Availability.Requirements, "; ");
  }
  return Error("tool " + quote(tool.ID) + " is " + status + ": " + message);
}

std::string pollPath(const toolprotocol::WaitSpec& wait, const std::string& jobID) {
  // The job id comes from a reply, so it is escaped as one path segment: "tk 1" becomes "tk%201".
  std::string escaped = escapePathSegment(jobID);
  if (wait.PollPath.empty()) return "/v1/provisioning/jobs/" + escaped;
  std::string path = wait.PollPath;
  constexpr std::string_view placeholder = "{job_id}";
  // Every "{job_id}" is replaced, and the next search starts after the inserted text, so the id is
  // never rescanned. "/v1/jobs/{job_id}" with id "j" gives "/v1/jobs/j", while "{job_id}/status"
  // gives a relative path that send later refuses.
  for (std::size_t at = path.find(placeholder); at != std::string::npos;
       at = path.find(placeholder, at + escaped.size())) {
    path.replace(at, placeholder.size(), escaped);
  }
  return path;
}

// The reply as the outputs of the call may see it: masked when the tool's
// replies hold secrets, refused when they cannot be masked. A failed
// request's error carries the reply body in its text, masked alike.
Result<std::string> visibleReply(const toolReplyMasks& masks, const ToolSpec& tool,
                                 Result<std::string> reply, const toolCallOptions& options) {
  const toolReplyMaskEntry* secrets = masks.find(tool.ID);
  // With no mask entry for the tool, or every reply unmasked, the reply or error passes untouched.
  if (secrets == nullptr || options.Unmasked == unmaskedReplies::all) return reply;
  // An error reply is masked even under `successes`, because its message carries the reply body.
  if (!reply) return maskedRequestError(*secrets, reply.error());
  if (options.Unmasked == unmaskedReplies::successes) return reply;
  std::optional<std::string> masked = secrets->mask(*reply);
  // A reply the entry cannot mask is replaced by the entry's refusal error, so its text never
  // reaches the outputs.
  if (!masked) return Error(secrets->refusal);
  return std::move(*masked);
}

}  // namespace

std::optional<Error> refuseRequestPath(std::string_view path) {
  // An empty path is refused as well, since it has no leading "/".
  if (!path.empty() && path.front() == '/') return std::nullopt;
  return Error("refusing request path " + quote(path) + ": it must begin with \"/\"");
}

Result<std::string> toolRunner::send(std::string_view method, std::string_view path,
                                     const std::optional<std::string>& body) {
  // The refusal returns before the platform client is reached, so a refused path is never sent.
  if (auto refused = refuseRequestPath(path)) return *refused;
  return request(*ctx_, method, path, body);
}

Result<std::vector<ToolSpec>> toolRunner::catalog() {
  std::vector<ToolSpec> list;
  // `restart` clears what was collected, so a partly taken tools list is not mixed with the
  // capabilities that replace it.
  ORV_TRY(catalogEach(
      {[&](ToolSpec&& tool) { list.push_back(std::move(tool)); }, [&] { list.clear(); }}));
  return list;
}

Status toolRunner::catalogEach(const catalogSink& sink) {
  // Kept so that when both requests fail, the tools request's failure is the one reported.
  std::optional<Error> toolsFailed;
  {
    auto tools = send("GET", "/v1/tools", std::nullopt);
    // A recognised tools list ends the catalog; an unrecognised reply or a failed request falls
    // through to the capabilities.
    if (tools && eachTool(*tools, sink)) return okStatus();
    if (!tools) toolsFailed = tools.error();
  }  // the reply is let go before the next one arrives
  auto capabilities = send("GET", "/v1/capabilities", std::nullopt);
  // If the capabilities request fails, the tools error is reported when that request failed too;
  // otherwise, when tools answered but were unrecognised, the capabilities error is reported.
  if (!capabilities) return toolsFailed ? *toolsFailed : capabilities.error();
  auto asTool = [&](cliCapability&& record) { sink.take(toolSpecFromCapability(record)); };
  // An unrecognised capabilities reply is reported as a parse error, whatever happened to the
  // tools request.
  if (!eachCapability(*capabilities, asTool, sink.restart)) {
    return Error("could not parse tool catalog");
  }
  return okStatus();
}

Result<ToolSpec> toolRunner::tool(std::string_view id) {
  std::string trimmed = trimSpace(id);
  // Surrounding blanks are dropped, and an id that is empty afterwards fails before any request.
  if (trimmed.empty()) return Error("tool id is required");
  auto detail = send("GET", "/v1/tools/" + trimmed, std::nullopt);
  // The single-tool record is used when it answers and parses; otherwise the whole catalog is
  // scanned.
  if (detail) {
    if (auto found = parseToolDetail(*detail)) return std::move(*found);
  }
  auto tools = catalog();
  // If the record request answered but did not parse, the catalog's error is reported; if it
  // failed, its own error is.
  if (!tools) return detail ? tools.error() : detail.error();
  for (ToolSpec& candidate : *tools) {
    // The match is exact and case-sensitive on the trimmed id, and the first match wins.
    if (candidate.ID == trimmed) return std::move(candidate);
  }
  return Error("tool " + quote(trimmed) + " not found");
}

toolCallOutcome toolRunner::callByID(std::string_view id, const toolCallOptions& options,
                                     const toolReplyMasks& masks) {
  auto found = tool(id);
  if (!found) return {toolCallResult{}, found.error()};
  return call(*found, options, masks);
}

toolCallOutcome toolRunner::call(const ToolSpec& tool, const toolCallOptions& options,
                                 const toolReplyMasks& masks) {
  // The gate runs before any event or request, and the result carries only the tool, so callers
  // can still name it.
  if (auto refused = unavailable(tool)) {
    toolCallResult onlyTool;
    onlyTool.Tool = tool;
    return {std::move(onlyTool), *refused};
  }
  static const JSON emptyInput = JSON::object();
  // Absent or non-object input is sent as {}.
  const JSON& input = options.Input && options.Input->is_object() ? *options.Input : emptyInput;
  // "started" is written before the request is built, so a build failure leaves only this event
  // and sends nothing.
  if (options.JSONEvents) {
    writeEvent(ctx_->console, ToolEvent{"started", tool.ID, "", "", std::nullopt,
                                        JSON{{"wait", options.Wait}}, ""});
  }
  auto req = requestForTool(input, options.Confirm, tool);
  if (!req) return {toolCallResult{}, req.error()};
  if (options.JSONEvents) {
    writeEvent(ctx_->console, ToolEvent{"request", tool.ID, "", "", std::nullopt,
                                        JSON{{"method", req->Method}, {"path", req->Path}}, ""});
  }
  // A send failure, whether a refused path or an HTTP error, also passes through `visibleReply`,
  // so reply text inside the error is masked.
  Result<std::string> body =
      visibleReply(masks, tool, send(req->Method, req->Path, req->Body), options);
  if (!body) {
    if (options.JSONEvents) {
      writeEvent(ctx_->console, ToolEvent{"failed", tool.ID, "", "", std::nullopt, JSON(),
                                          body.error().message()});
    }
    // A failed call answers an empty result, so Raw is empty.
    return {toolCallResult{}, body.error()};
  }
  toolCallResult result = toolResultFromRaw(std::move(*body), tool);
  if (!options.Wait) return {std::move(result), okStatus()};
  // The request has already been sent when lack of wait support is reported; the caller gets its
  // result together with the error.
  if (!tool.Wait.Supported) {
    return {std::move(result), Error("tool " + quote(tool.ID) + " does not support --wait")};
  }
  // wait applies the default time-out and interval
  return wait(tool, std::move(result), options, masks);
}

toolCallOutcome toolRunner::wait(const ToolSpec& tool, toolCallResult result,
                                 const toolCallOptions& options, const toolReplyMasks& masks) {
  const toolprotocol::WaitSpec& rule = tool.Wait;
  std::string jobID = firstStringAtPaths(orNull(result.Data), rule.IDPaths);
  // The call's result is kept, so the caller still sees the reply that lacked an id.
  if (jobID.empty()) return {std::move(result), Error("response did not include a waitable id")};

  Duration timeout = options.Timeout > Duration::zero() ? options.Timeout : defaultWaitTimeout;
  Duration interval = options.Interval > Duration::zero() ? options.Interval : defaultPollInterval;
  std::string method = trimSpace(rule.PollMethod);
  if (method.empty()) method = "GET";
  // Built once; send checks it on each poll, so a relative poll path fails the first poll.
  const std::string path = pollPath(rule, jobID);

  // Stays ok unless a poll fails or reports a failure status, and is returned whenever the loop
  // ends other than by time-out.
  Status finished = okStatus();
  auto poll = [&] {
    Result<std::string> body = visibleReply(masks, tool, send(method, path, std::nullopt), options);
    if (!body) {
      if (options.JSONEvents) {
        writeEvent(ctx_->console, ToolEvent{"failed", tool.ID, jobID, "", std::nullopt, JSON(),
                                            body.error().message()});
      }
      finished = body.error();
      // A failed poll stops the wait without touching result, which keeps the last good reply.
      return pollState::done;
    }
    // Each successful poll replaces the whole result, including Raw.
    result = toolResultFromRaw(std::move(*body), tool);
    const JSON& data = orNull(result.Data);
    // A status already in the result wins over the rule's StatusPath; either is lower-cased, so
    // "Succeeded" compares as "succeeded".
    result.Status =
        toLowerUnicode(firstNonEmpty({result.Status, stringAtPath(data, rule.StatusPath)}));
    bool hasResult = hasValueAtAnyPath(data, rule.ResultPaths);
    bool failed = stringInSlice(result.Status, rule.FailureStatuses);
    // Done when any result path holds a value or the status is terminal for the rule; the tests'
    // media reply with a URL ends the wait with status "1".
    bool done = hasResult || isTerminalStatus(result.Status, rule);

    if (options.JSONEvents) {
      ToolEvent event = jobEvent("poll", tool, jobID, result);
      // Event precedence is action status, then failure, then done; anything else stays a "poll"
      // event.
      if (stringInSlice(result.Status, rule.ActionStatuses)) {
        event.Event = "action_required";
      } else if (failed) {
        event.Event = "failed";
        event.Error = "tool job failed";
      } else if (done) {
        event.Event = "completed";
      }
      writeEvent(ctx_->console, event);
    }
    // Only a failure status becomes an error; finishing otherwise leaves finished ok.
    if (failed) finished = Error("tool job " + jobID + " failed");
    return failed || done ? pollState::done : pollState::again;
  };
  auto progress = [&] {
    if (!options.EmitProgress) return;
    // An empty status is shown as "pending".
    ctx_->err("tarvel: job " + jobID + " is " +
              (result.Status.empty() ? std::string("pending") : result.Status) + "\n");
  };
  // `pollUntil` sleeps on the context's clock, so tests drive the interval and the deadline with a
  // fake clock.
  if (pollUntil(ctx_->clock, {timeout, interval}, poll, progress) == pollEnd::timedOut) {
    if (options.JSONEvents) writeEvent(ctx_->console, jobEvent("timeout", tool, jobID, result));
    return {std::move(result), Error("timed out waiting for " + jobID)};
  }
  return {std::move(result), finished};
}

}  // namespace orvanta::cli
