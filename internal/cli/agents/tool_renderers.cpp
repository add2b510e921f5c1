#include "internal/cli/agents/tool_renderers.h"

#include <string>

#include "internal/cli/agents/agents_output.h"
#include "internal/cli/agents/supabase_output.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/tools/tool_reply_masks.h"
#include "internal/cli/tools/tool_results.h"

namespace orvanta::cli {
namespace {

// An API keys reply no renderer knows: shown deep-masked, never as it came.
Status printMaskedAPIKeys(Console& console, std::string_view body) {
  std::optional<std::string> masked = redactSupabaseAPIKeysJSON(body);
  if (!masked) return Error(std::string(supabaseAPIKeysRefusal));
  printPrettyJSON(console, *masked);
  return okStatus();
}

}  // namespace

void registerAgentsToolRenderers() {
  registerToolRenderer(toolRendererForIDs({"agents.list"}, formatAgentsListResponse));
  registerToolRenderer(toolRendererForIDs(
      {"agent.invoke", "agents.invoke", "agents.invocation.get"}, formatAgentInvocationResponse));
  registerToolRenderer(toolRendererForIDs({"agents.create", "agents.update"}, formatAgentResponse));
  registerToolRenderer(toolRendererForIDs({"agents.deploy_version"}, formatAgentVersionResponse));
  // The versions table serves both the versions tool and the invocations list,
  // for which no renderer of its own exists.
  registerToolRenderer(toolRendererForIDs({"agents.versions.list", "agents.invocations.list"},
                                          formatAgentVersionsResponse));
  registerToolRenderer(toolRendererForIDs({"agents.memories.add", "agents.memories.list"},
                                          formatAgentMemoriesResponse));
  registerToolRenderer(toolRendererForIDs({"agents.invocation.events"}, formatAgentEventsResponse));
  registerToolRenderer(
      toolRendererForIDs({"agents.invocation.artifacts"}, formatAgentArtifactsResponse));
  registerToolRenderer(
      toolRendererForIDs({"supabase.projects.list"}, formatSupabaseProjectsListResponse));
  registerToolRenderer(
      toolRendererForIDs({"supabase.projects.create"}, formatSupabaseProjectCreateResponse));
  toolRendererEntry apiKeys = toolRendererForIDs(
      {"supabase.project.api_keys"},
      [](std::string_view body) { return formatSupabaseAPIKeysResponse(body, false); });
  apiKeys.unrecognised = printMaskedAPIKeys;
  registerToolRenderer(std::move(apiKeys));
  // Masked as they arrive, so no output of a call of the tool shows them.
  registerToolReplyMask({"supabase.project.api_keys", redactSupabaseAPIKeysJSON,
                         std::string(supabaseAPIKeysRefusal)});
}

}  // namespace orvanta::cli
