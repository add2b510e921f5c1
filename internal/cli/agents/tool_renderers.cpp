#include "internal/cli/agents/tool_renderers.h"

#include <string>

#include "internal/cli/agents/agents_output.h"
#include "internal/cli/agents/supabase_output.h"
#include "internal/cli/frame/output.h"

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

void addAgentsToolResults(toolResultTables& tables) {
  toolRendererTable& renderers = tables.renderers;
  renderers.add(toolRendererForIDs({"agents.list"}, formatAgentsListResponse));
  renderers.add(toolRendererForIDs({"agent.invoke", "agents.invoke", "agents.invocation.get"},
                                   formatAgentInvocationResponse));
  renderers.add(toolRendererForIDs({"agents.create", "agents.update"}, formatAgentResponse));
  renderers.add(toolRendererForIDs({"agents.deploy_version"}, formatAgentVersionResponse));
  // The versions table serves both the versions tool and the invocations list,
  // for which no renderer of its own exists.
  renderers.add(toolRendererForIDs({"agents.versions.list", "agents.invocations.list"},
                                   formatAgentVersionsResponse));
  renderers.add(toolRendererForIDs({"agents.memories.add", "agents.memories.list"},
                                   formatAgentMemoriesResponse));
  renderers.add(toolRendererForIDs({"agents.invocation.events"}, formatAgentEventsResponse));
  renderers.add(toolRendererForIDs({"agents.invocation.artifacts"}, formatAgentArtifactsResponse));
  renderers.add(toolRendererForIDs({"supabase.projects.list"}, formatSupabaseProjectsListResponse));
  renderers.add(
      toolRendererForIDs({"supabase.projects.create"}, formatSupabaseProjectCreateResponse));
  toolRendererEntry apiKeys = toolRendererForIDs(
      {"supabase.project.api_keys"},
      [](std::string_view body) { return formatSupabaseAPIKeysResponse(body, false); });
  apiKeys.unrecognised = printMaskedAPIKeys;
  renderers.add(std::move(apiKeys));
  // Masked as they arrive, so no output of a call of the tool shows them.
  tables.masks.add({"supabase.project.api_keys", redactSupabaseAPIKeysJSON,
                    std::string(supabaseAPIKeysRefusal), std::string(supabaseAPIKeysWithheldBody)});
}

}  // namespace orvanta::cli
