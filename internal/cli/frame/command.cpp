#include "internal/cli/frame/command.h"

namespace orvanta::cli {

commandSpec groupCommandSpec(const commandGroup& group) {
  commandSpec spec = group.header();
  spec.Children.reserve(group.verbs.size());
  for (const commandEntry& verb : group.verbs) {
    if (verb.help != nullptr) spec.Children.push_back(verb.help());
  }
  return spec;
}

const commandEntry* findEntry(const std::vector<commandEntry>& entries, std::string_view word) {
  for (const commandEntry& entry : entries) {
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

Status dispatchGroup(Context& ctx, const commandGroup& group, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, groupCommandSpec(group), false);
  if (const commandEntry* verb = findEntry(group.verbs, args.front())) {
    return verb->handler(ctx, args.subspan(1));
  }
  if (!group.usageError.empty()) return Error(std::string(group.usageError));
  return Error("usage: " + group.header().Usage);
}

}  // namespace orvanta::cli
