// Descriptors made from capability records, and the built-in wait rules of
// the tools that the platform describes only as capabilities.
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using Texts = std::vector<std::string>;

// Every built-in rule polls with GET at a path holding a {job_id} placeholder and reads its status
// from data.status; the callers then fill in the result paths and status lists.
toolprotocol::WaitSpec builtInRule(std::string pollPath, Texts idPaths) {
  toolprotocol::WaitSpec wait;
  wait.Supported = true;
  wait.PollMethod = "GET";
  wait.PollPath = std::move(pollPath);
  wait.IDPaths = std::move(idPaths);
  wait.StatusPath = "data.status";
  return wait;
}

// The video list differs from the media list only by its leading data.0.task_id entry; both end
// with the bare top-level task_id and id.
const Texts& videoIDPaths() {
  static const Texts paths = {"data.0.task_id", "data.task_id", "data.id", "task_id", "id"};
  return paths;
}

const Texts& mediaIDPaths() {
  static const Texts paths = {"data.task_id", "data.id", "task_id", "id"};
  return paths;
}

const Texts wordStatusesPending = {"queued", "pending", "processing", "running"};
const Texts wordStatusesTerminal = {"succeeded", "success", "completed", "complete"};
const Texts wordStatusesFailure = {"failed", "failure", "error", "canceled", "cancelled"};

// Takes head by value and appends tail, so joined({"submitted"}, wordStatusesPending) gives
// submitted, queued, pending, processing, running.
Texts joined(Texts head, const Texts& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The result paths under "data." followed by the same paths at the top.
Texts resultPaths(const Texts& names) {
  Texts paths;
  // For the names {"url", "urls"} this yields data.url, data.urls, url, urls.
  for (const std::string& name : names) paths.push_back("data." + name);
  return joined(std::move(paths), names);
}

toolprotocol::WaitSpec videoRule(std::string pollPath) {
  auto wait = builtInRule(std::move(pollPath), videoIDPaths());
  wait.ResultPaths =
      resultPaths({"result", "results", "output", "outputs", "video", "videos", "url", "urls"});
  // Video tasks add the word submitted as pending and use the shared word lists unchanged, with no
  // numeric codes.
  wait.PendingStatuses = joined({"submitted"}, wordStatusesPending);
  wait.TerminalStatuses = wordStatusesTerminal;
  wait.FailureStatuses = wordStatusesFailure;
  return wait;
}

toolprotocol::WaitSpec soraRule() {
  auto wait = builtInRule("/v1/videos/sora2-new/tasks/{job_id}", mediaIDPaths());
  wait.ResultPaths = resultPaths(
      {"result", "results", "output", "outputs", "url", "urls", "remote_url", "transfer_url"});
  // Numeric codes sit beside the words: 0 and 1 are pending, 2 and 3 terminal, 4 and -1 failure.
  wait.PendingStatuses = joined({"0", "1"}, wordStatusesPending);
  wait.TerminalStatuses = joined({"2", "3"}, wordStatusesTerminal);
  wait.FailureStatuses = joined({"4", "-1"}, wordStatusesFailure);
  return wait;
}

toolprotocol::WaitSpec imageRule() {
  auto wait = builtInRule("/v1/images/tasks/{job_id}", mediaIDPaths());
  wait.ResultPaths = resultPaths({"result", "results", "output", "outputs", "url", "urls"});
  wait.PendingStatuses = joined({"0", "1"}, wordStatusesPending);
  wait.TerminalStatuses = joined({"2"}, wordStatusesTerminal);
  // Unlike the rule above, 3 counts as a failure here rather than as terminal; 4 and -1 fail in
  // both rules.
  wait.FailureStatuses = joined({"3", "4", "-1"}, wordStatusesFailure);
  return wait;
}

}  // namespace

toolprotocol::WaitSpec provisioningWaitSpec() {
  // The job id is looked up at data.job.id before data.id, and this rule sets no result paths.
  auto wait = builtInRule("/v1/provisioning/jobs/{job_id}", {"data.job.id", "data.id"});
  wait.PendingStatuses = {"queued", "running"};
  // failed and action_required also end the wait, and each appears again in the failure or the
  // action list.
  wait.TerminalStatuses = {"succeeded", "failed", "action_required"};
  wait.FailureStatuses = {"failed"};
  wait.ActionStatuses = {"action_required"};
  return wait;
}

// Matches whole tool IDs only. The two image IDs share one rule, and any other ID yields no rule.
std::optional<toolprotocol::WaitSpec> fallbackMediaWaitSpec(std::string_view toolID) {
  if (toolID == "video.veo-3.1") return videoRule("/v1/videos/veo-3.1/tasks/{job_id}");
  if (toolID == "video.doubao-seedance-2.0") {
    return videoRule("/v1/videos/doubao-seedance-2.0/tasks/{job_id}");
  }
  if (toolID == "video.sora2-new") return soraRule();
  if (toolID == "image.gpt-image-2" || toolID == "image.nanobanana2") return imageRule();
  return std::nullopt;
}

toolprotocol::ToolSpec toolSpecFromCapability(const cliCapability& capability) {
  toolprotocol::ToolSpec tool;
  tool.ID = capability.ID;
  tool.Name = capability.Name;
  tool.Kind = trimSpace(capability.Kind);
  if (tool.Kind.empty()) tool.Kind = "capability";
  tool.Provider = capability.Provider;
  tool.Description = capability.Description;
  tool.Tags = capability.Tags;
  tool.Pricing = capability.Pricing;
  tool.CostCredits = capability.CostCredits;
  // A non-object input becomes an empty object, so the schema is then derived from {}.
  tool.InputExample = capability.Input.is_object() ? capability.Input : JSON::object();
  tool.InputSchema = toolprotocol::JSONSchemaFromExample(tool.InputExample);

  auto& exec = tool.Execution;
  exec.Type = "capability";
  exec.Method = trimSpace(capability.Method);
  if (exec.Method.empty()) exec.Method = "POST";
  exec.Path = trimSpace(capability.Endpoint);
  // Without an endpoint the path is built from the ID; for example, ID abc gives
  // /v1/capabilities/abc/invoke.
  if (exec.Path.empty()) exec.Path = "/v1/capabilities/" + capability.ID + "/invoke";
  exec.CapabilityID = capability.ID;
  exec.BodyMode = "capability_input";

  // The media lookup runs second. A provision capability whose ID also names a media tool
  // therefore ends up with the media rule, and with neither match Wait keeps its default.
  if (capability.Kind == "provision") tool.Wait = provisioningWaitSpec();
  if (auto media = fallbackMediaWaitSpec(capability.ID)) tool.Wait = std::move(*media);
  return tool;
}

}  // namespace orvanta::cli
