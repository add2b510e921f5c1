// The dispatcher: help first, then the handler of the first word.
#pragma once

#include <vector>

#include "internal/cli/frame/command.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

// The top-level vocabulary of this build in catalog order: one entry per
// command word with its handler and record.
const std::vector<commandEntry>& topLevelCommands();

// The whole catalog: the root record with every family's record, rewritten
// to the CLI name.
commandSpec rootCommandSpec();

// Adds the tool-result renderers of the families above tools/ to the
// program's renderer table; Run calls it once.
void registerToolResultRenderers();

Status Run(Context& ctx, Args words);

}  // namespace orvanta::cli
