// How command families are declared: one table of words, handlers and help
// records per group, from which both dispatch and the catalog are built, so
// a word without a record (or a record without a handler) cannot happen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"

namespace orvanta::cli {

struct commandEntry {
  std::string_view word;
  Handler handler;
  // The record of this word, with its subtree; nullptr only for an older
  // spelling of a word that has its own entry (it dispatches, but is not listed).
  commandSpec (*help)();
};

// A command group: its own record (without children), its subcommands in
// display order, and the error for a word it does not know ("usage: " and
// the record's usage line when left empty).
struct commandGroup {
  commandSpec (*header)();
  std::vector<commandEntry> verbs;
  std::string_view usageError = {};
};

// The group's record: the header with every verb's record as children.
commandSpec groupCommandSpec(const commandGroup& group);

// No words: the group's help as text. A first word the table knows: its
// handler with the words after it. Anything else: the usage error.
Status dispatchGroup(Context& ctx, const commandGroup& group, Args args);

// The entry of `word`, or nullptr.
const commandEntry* findEntry(const std::vector<commandEntry>& entries, std::string_view word);

}  // namespace orvanta::cli
