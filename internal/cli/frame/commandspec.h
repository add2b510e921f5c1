// The command catalog: one tree of records serving the text help, the JSON
// help and the help a command group prints when given no subcommand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/support/console.h"
#include "internal/support/error.h"

namespace orvanta {
class JSONWriter;
}

namespace orvanta::cli {

struct flagSpec {
  std::string Name;         // name, always written
  std::string Value;        // value, optional
  std::string Description;  // description, optional
};

struct commandSpec {
  std::string Name;               // name, always written
  std::vector<std::string> Path;  // path, always written
  std::string Summary;
  std::string Description;
  std::string Usage;
  std::string ToolID;
  std::string Category;
  std::vector<flagSpec> Flags;
  std::vector<std::string> Examples;
  std::vector<commandSpec> Children;
};

void writeJSON(JSONWriter& w, const flagSpec& flag);
void writeJSON(JSONWriter& w, const commandSpec& spec);

// "--json" / "Print JSON." and its "Print raw JSON." variant.
flagSpec jsonFlag();
flagSpec rawJSONFlag();

// Builds a record whose path is "tarvel" followed by `words`.
commandSpec makeCommandSpec(std::vector<std::string> pathAfterRoot, std::string summary);
// The same with its usage line.
commandSpec makeCommandSpec(std::vector<std::string> pathAfterRoot, std::string summary,
                            std::string usage);

// The root record without its children; root.cpp adds every family's record.
commandSpec rootCommandRecord();
// The records of the frame's own words.
commandSpec versionCommandSpec();

commandSpec commandSpecWithCLIName(std::string_view name, const commandSpec& spec);
std::string replaceCLIName(std::string_view text, std::string_view name);
std::vector<std::string> cleanHelpPath(const std::vector<std::string>& words);
// The record that the words name below `root` (cleaned, an optional leading
// "tarvel" or "orvanta" dropped), or false.
bool findCommandSpec(const commandSpec& root, const std::vector<std::string>& words,
                     commandSpec& found);
// Prints the record the words name, or fails with "unknown help topic %q".
Status printCommandHelp(Console& console, const commandSpec& root,
                        const std::vector<std::string>& words, bool json);
// Prints one record (rewritten to the CLI name) as text or JSON help.
Status printRecordHelp(Console& console, const commandSpec& record, bool json);
std::string formatCommandHelp(const commandSpec& spec);

}  // namespace orvanta::cli
