// The renderers of agent and Supabase tool results, added to the tool-result
// table of internal/cli/tools/tool_results.h when the program starts.
#pragma once

namespace orvanta::cli {

void registerAgentsToolRenderers();

}  // namespace orvanta::cli
