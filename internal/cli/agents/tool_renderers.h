// The renderers of agent and Supabase tool results, and the mask of the
// Supabase API keys tool, for the program's tool-result tables
// (internal/cli/tools/tool_results.h).
#pragma once

#include "internal/cli/tools/tool_results.h"

namespace orvanta::cli {

// Appends the renderers after those already in the tables and adds the mask.
void addAgentsToolResults(toolResultTables& tables);

}  // namespace orvanta::cli
