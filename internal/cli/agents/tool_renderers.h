// The renderers of agent and Supabase tool results, added to the tool-result
// table of internal/cli/tools/tool_results.h when the program starts, with
// the mask of the Supabase API keys tool (internal/cli/tools/tool_reply_masks.h).
#pragma once

namespace orvanta::cli {

void registerAgentsToolRenderers();

}  // namespace orvanta::cli
