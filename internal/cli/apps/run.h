// The run command: invokes a command that a deployed app publishes, named
// canonically (app:<app id>.<command id>), by its command id with --app, or
// by a short reference that the platform's service search must resolve to
// exactly one app command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status runCommand(Context& ctx, Args args);
commandSpec runCommandSpec();

struct runCommandTarget {
  std::string AppID;
  std::string CommandID;
};

// The app and command of a reference (both trimmed first): a non-empty app
// id takes the whole reference as its command id; "app:" references are
// cut at their first "."; any other reference is resolved by search.
Result<runCommandTarget> resolveRunCommandRef(Context& ctx, std::string_view ref,
                                              std::string_view appID);
// The one app command among the search hits for the reference whose
// operation id ends with "." and the reference; none and several are errors.
Result<runCommandTarget> resolveShortRunCommandRef(Context& ctx, std::string_view ref);

// The search path of a short reference: limit 20, q the reference.
std::string runSearchPath(std::string_view ref);

// The text of an invoke reply, or nothing when it has no status.
std::optional<std::string> formatRunResponse(std::string_view body);

// Trimmed, empty ones dropped, later duplicates dropped, first-seen order kept.
std::vector<std::string> uniqueStrings(const std::vector<std::string>& texts);

}  // namespace orvanta::cli
