/*
 * Routes a command group's first word to the matching table entry's handler, and builds the
 * group's help record from the same table. dispatchGroup looks the word up with findEntry and
 * passes the handler the remaining words. It falls back to the group's onNoWords and onUnknownWord
 * settings; the help answer renders groupCommandSpec through printRecordHelp.
 */
#include "internal/cli/frame/command.h"

#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

Error groupUsageError(const commandGroup& group) {
  if (!group.usageError.empty()) return Error(std::string(group.usageError));
  return Error("usage: " + group.header.Usage);
}

// The group's words are its path without the leading command name.
Error unknownWordError(const commandGroup& group, const std::string& word) {
  if (group.unknownWord == onUnknownWord::usageError) return groupUsageError(group);
  const std::vector<std::string>& path = group.header.Path;
  // The path starts with the builders' root word, so skipping it leaves the group's own words:
  // {"tarvel", "fam", "sub"} gives "fam sub".
  std::string words = joinTexts({path.begin() + 1, path.end()}, " ");
  return Error("unknown " + words + " command " + quote(word));
}

Status dispatchNoWords(Context& ctx, const commandGroup& group) {
  switch (group.noWords) {
    case onNoWords::usageError:
      return groupUsageError(group);
    case onNoWords::runFirstVerb:
      return group.verbs.front().handler(ctx, Args());
    case onNoWords::printHelp:
      break;
  }
  return printRecordHelp(ctx.console, groupCommandSpec(group), false);
}

}  // namespace

commandSpec groupHeader(std::vector<std::string> path, std::string summary, std::string usage,
                        std::string category, std::string description,
                        std::vector<std::string> examples) {
  commandSpec spec = makeCommandSpec(std::move(path), std::move(summary), std::move(usage));
  spec.Description = std::move(description);
  spec.Category = std::move(category);
  spec.Examples = std::move(examples);
  return spec;
}

commandSpec groupCommandSpec(const commandGroup& group) {
  commandSpec spec = group.header;
  spec.Children.reserve(group.verbs.size());
  for (const commandEntry& verb : group.verbs) {
    // Entries without a help function can still be dispatched but are not listed as children.
    if (verb.help != nullptr) spec.Children.push_back(verb.help());
  }
  return spec;
}

const commandEntry* findEntry(const std::vector<commandEntry>& entries, std::string_view word) {
  for (const commandEntry& entry : entries) {
    // The comparison is exact and case-sensitive, and the first matching entry wins, so a later
    // entry with a duplicate word never dispatches.
    if (entry.word == word) return &entry;
  }
  return nullptr;
}

Status dispatchGroup(Context& ctx, const commandGroup& group, Args args) {
  if (args.empty()) return dispatchNoWords(ctx, group);
  if (const commandEntry* verb = findEntry(group.verbs, args.front())) {
    // The handler sees only the words after the verb: "first a --json" gives it {"a", "--json"}.
    return verb->handler(ctx, args.subspan(1));
  }
  return unknownWordError(group, args.front());
}

}  // namespace orvanta::cli
