// Dispatch of the subsystem's command groups, whose unknown words fail
// with "unknown <group> command %q".
#pragma once

#include <string_view>

#include "internal/cli/frame/command.h"
#include "internal/support/text.h"

namespace orvanta::cli {

// No words: the group's help as text. A word the table knows: its handler
// with the words after it.
inline Status dispatchNamedGroup(Context& ctx, const commandGroup& group, Args args,
                                 std::string_view groupWords) {
  if (args.empty()) return printRecordHelp(ctx.console, groupCommandSpec(group), false);
  if (const commandEntry* verb = findEntry(group.verbs, args.front())) {
    return verb->handler(ctx, args.subspan(1));
  }
  return Error("unknown " + std::string(groupWords) + " command " + quote(args.front()));
}

}  // namespace orvanta::cli
