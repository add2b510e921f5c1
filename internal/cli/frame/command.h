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
  // The record of this word, with its subtree; nullptr for a word the catalog
  // does not list (an older spelling of a word that has its own entry, or a
  // verb of a group whose record lists none).
  commandSpec (*help)();
};

// What a group does when it is given no words.
enum class onNoWords {
  printHelp,     // its record as text help
  usageError,    // fails with its usage error
  runFirstVerb,  // the first verb's handler, given no words
};

// How a group reports a first word that its table does not know.
enum class onUnknownWord {
  usageError,   // its usage error
  nameTheWord,  // "unknown <group words> command %q", the words of its path
};

// A command group: its own record (without children), its subcommands in
// display order, its answers to no words and to an unknown word, and its
// usage error ("usage: " and the record's usage line when left empty).
struct commandGroup {
  commandSpec header;
  std::vector<commandEntry> verbs;
  onNoWords noWords = onNoWords::printHelp;
  onUnknownWord unknownWord = onUnknownWord::usageError;
  std::string_view usageError = {};
};

// The record of a group: the path after the root, the summary, the usage
// line, the category, and the optional description and examples.
commandSpec groupHeader(std::vector<std::string> path, std::string summary, std::string usage,
                        std::string category, std::string description = {},
                        std::vector<std::string> examples = {});

// The group's record: the header with every listed verb's record as children.
commandSpec groupCommandSpec(const commandGroup& group);

// A first word the table knows: its handler with the words after it. No
// words and unknown words: as the group's settings say.
Status dispatchGroup(Context& ctx, const commandGroup& group, Args args);

// The entry of `word`, or nullptr.
const commandEntry* findEntry(const std::vector<commandEntry>& entries, std::string_view word);

}  // namespace orvanta::cli
