// The command catalog: one tree of records serving the text help, the JSON
// help and the help a command group prints when given no subcommand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/support/error.h"
#include "internal/support/json.h"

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

void writeJson(JsonWriter& w, const flagSpec& flag);
void writeJson(JsonWriter& w, const commandSpec& spec);

// "--json" / "Print JSON." and its "Print raw JSON." variant.
flagSpec jsonFlag();
flagSpec rawJsonFlag();

// Builds a record whose path is "tarvel" followed by `words`.
commandSpec makeCommandSpec(std::vector<std::string> pathAfterRoot, std::string summary);

commandSpec rootCommandSpec();
commandSpec commandSpecWithCLIName(std::string_view name, const commandSpec& spec);
std::string replaceCLIName(std::string_view text, std::string_view name);
bool findCommandSpec(const std::vector<std::string>& words, commandSpec& found);
std::vector<std::string> cleanHelpPath(const std::vector<std::string>& words);
Status printCommandHelp(const std::vector<std::string>& words, bool json);
std::string formatCommandHelp(const commandSpec& spec);

// One row of the top-level table: the order, summary and category of every
// top-level command, and the builder of its record once its family exists.
struct topLevelCommand {
  const char* name;
  const char* summary;
  const char* category;
  commandSpec (*build)();  // nullptr: the family is not part of this build
};
const std::vector<topLevelCommand>& topLevelCommands();

}  // namespace orvanta::cli
