// The dispatcher: help first, then the handler of the first word.
#pragma once

#include <vector>

#include "internal/cli/frame/command.h"
#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/support/error.h"

namespace orvanta::cli {

// The renderers and reply masks of every family: those of tools/ followed
// by those of the higher folders.
toolResultTables programToolResultTables();

// The top-level vocabulary of this build in catalog order: one entry per
// command word with its handler and record; the families that call tools
// or print their results are handed `tables`.
std::vector<commandEntry> topLevelCommands(const toolResultTables& tables);

// The whole catalog: the root record with every family's record, rewritten
// to the CLI name.
commandSpec rootCommandSpec();

Status Run(Context& ctx, Args words);

}  // namespace orvanta::cli
