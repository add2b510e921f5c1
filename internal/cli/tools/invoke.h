// The legacy invoke command: one capability called by id through the tool
// runner.
#pragma once

#include <string>
#include <string_view>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// The call masks through the tables' masks.
Status invoke(Context& ctx, Args args, const toolResultTables& tables);
commandSpec invokeCommandSpec();

// Calls the tool with the input object and every other option off (no
// confirmation, no waiting, nothing printed). Answers a successful reply
// body exactly as received, for the caller's renderer to mask, or the
// runner's error, whose error reply body is masked unless `revealSecrets`.
Result<std::string> invokeWithInputBytes(Context& ctx, const toolReplyMasks& masks,
                                         std::string_view toolID, const JSON& input,
                                         bool revealSecrets = false);

}  // namespace orvanta::cli
