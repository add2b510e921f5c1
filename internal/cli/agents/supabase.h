// The supabase command: the user's Supabase projects and API keys, managed
// through three platform tools; key values stay masked unless "--reveal".
#pragma once

#include <string>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/support/error.h"

namespace orvanta::cli {

// The tool calls mask through the tables' masks.
Status supabase(Context& ctx, Args args, const toolResultTables& tables);
commandSpec supabaseCommandSpec();

// The Supabase access token: "--access-token" trimmed, else the trimmed
// SUPABASE_ACCESS_TOKEN; empty when neither is set.
std::string supabaseAccessToken(const Environment& env, Args flags);

}  // namespace orvanta::cli
