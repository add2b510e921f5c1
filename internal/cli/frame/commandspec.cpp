/*
 * Builds, looks up and renders command help records. Builders store paths under the internal root
 * word. Just before printing, printRecordHelp rewrites a record to the public CLI name with
 * commandSpecWithCLIName, then formats text with formatCommandHelp or encodes JSON through the
 * writeJSON overloads. printCommandHelp turns typed help words into a record with cleanHelpPath
 * and findCommandSpec, which walks Children by exact name from a root record.
 */
#include "internal/cli/frame/commandspec.h"

#include <algorithm>

#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Builders write this word; rootCommandSpec rewrites it to the CLI name.
constexpr std::string_view internalCLIWord = "tarvel";
constexpr std::string_view cliName = "orvanta";

// Name widths of the Commands and Flags help columns; padRight fills shorter labels, and one more
// space precedes the summary.
constexpr std::size_t commandColumn = 14;
constexpr std::size_t flagColumn = 20;

commandSpec rootRecordInternal() {
  commandSpec root;
  root.Name = internalCLIWord;
  root.Path = {std::string(internalCLIWord)};
  root.Summary = "Orvanta CLI";
  root.Description =
      "CLI-first access to Orvanta services for developers and agents: discover tools, deploy "
      "full-stack apps, expose App APIs/commands, publish hosted agents, share local worker "
      "offers, and manage credits. Some provider-specific operations may still be gated; "
      "inspect each tool's availability before side effects.";
  root.Usage = "tarvel <command>";
  root.Examples = {
      "tarvel login",
      "tarvel doctor",
      "tarvel recipes",
      "tarvel search \"build app with login database api command\"",
      "tarvel show web-intelligence",
      "tarvel call web.search --input '{\"q\":\"Orvanta\"}' --json",
      "tarvel tool list --json",
      "tarvel tool show web.search --json",
      "tarvel tool call web.search --input '{\"q\":\"Orvanta\"}' --json",
      "tarvel credits balance --json",
      "tarvel files upload ./input.png --json",
  };
  return root;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

void appendSection(std::string& out, std::string_view section) {
  // Each section is separated from what comes before it by one blank line.
  out += "\n\n";
  out += section;
}

std::string flagLabel(const flagSpec& flag) {
  // A flag with a value placeholder shows it after the name: name "--input" and value "<json>"
  // give "--input <json>".
  return flag.Value.empty() ? flag.Name : flag.Name + " " + flag.Value;
}

}  // namespace

void writeJSON(JSONWriter& w, const flagSpec& flag) {
  w.beginObject();
  w.member("name", flag.Name);
  w.memberOmitEmpty("value", flag.Value);
  w.memberOmitEmpty("description", flag.Description);
  w.endObject();
}

void writeJSON(JSONWriter& w, const commandSpec& spec) {
  w.beginObject();
  w.member("name", spec.Name);
  w.member("path", spec.Path);
  w.memberOmitEmpty("summary", spec.Summary);
  w.memberOmitEmpty("description", spec.Description);
  w.memberOmitEmpty("usage", spec.Usage);
  w.memberOmitEmpty("tool_id", spec.ToolID);
  w.memberOmitEmpty("category", spec.Category);
  // The flags and children arrays are written only when non-empty; children recurse through this
  // same overload, so the whole subtree is emitted.
  if (!spec.Flags.empty()) {
    w.key("flags").beginArray();
    for (const flagSpec& flag : spec.Flags) writeJSON(w, flag);
    w.endArray();
  }
  w.memberOmitEmpty("examples", spec.Examples);
  if (!spec.Children.empty()) {
    w.key("children").beginArray();
    for (const commandSpec& child : spec.Children) writeJSON(w, child);
    w.endArray();
  }
  w.endObject();
}

flagSpec jsonFlag() { return {"--json", "", "Print JSON."}; }
flagSpec rawJSONFlag() { return {"--json", "", "Print raw JSON."}; }

commandSpec makeCommandSpec(std::vector<std::string> pathAfterRoot, std::string summary) {
  commandSpec spec;
  // An empty path yields the root record itself, whose name and sole path word are the internal
  // root word. Otherwise {"fam", "sub"} gives name "sub" and path {"tarvel", "fam", "sub"}.
  spec.Name = pathAfterRoot.empty() ? std::string(internalCLIWord) : pathAfterRoot.back();
  spec.Path.reserve(pathAfterRoot.size() + 1);
  spec.Path.emplace_back(internalCLIWord);
  for (std::string& word : pathAfterRoot) spec.Path.push_back(std::move(word));
  spec.Summary = std::move(summary);
  return spec;
}

commandSpec makeCommandSpec(std::vector<std::string> pathAfterRoot, std::string summary,
                            std::string usage) {
  commandSpec spec = makeCommandSpec(std::move(pathAfterRoot), std::move(summary));
  spec.Usage = std::move(usage);
  return spec;
}

commandSpec rootCommandRecord() { return rootRecordInternal(); }

commandSpec versionCommandSpec() {
  commandSpec spec = makeCommandSpec({"version"}, "Print the CLI version.");
  spec.Usage = "tarvel version";
  spec.Category = "account";
  spec.Examples = {"tarvel version"};
  return spec;
}

commandSpec commandSpecWithCLIName(std::string_view name, const commandSpec& spec) {
  // Renaming to the internal word or to nothing changes nothing, so the record is returned as is.
  if (name.empty() || name == internalCLIWord) return spec;
  commandSpec out = spec;
  if (out.Name == internalCLIWord) out.Name = name;
  // Only the leading path word is replaced; Summary, ToolID and Flags are copied unchanged, while
  // children are renamed recursively.
  if (!out.Path.empty() && out.Path.front() == internalCLIWord) out.Path.front() = name;
  out.Usage = replaceCLIName(out.Usage, name);
  out.Description = replaceCLIName(out.Description, name);
  for (std::string& example : out.Examples) example = replaceCLIName(example, name);
  for (commandSpec& child : out.Children) child = commandSpecWithCLIName(name, child);
  return out;
}

std::string replaceCLIName(std::string_view text, std::string_view name) {
  const std::string n(name);
  // Tried in this order at every position; the first that matches wins.
  const std::pair<std::string_view, std::string> pairs[] = {
      {"./node_modules/.bin/tarvel ", "./node_modules/.bin/" + n + " "},
      {"./node_modules/.bin/tarvel\n", "./node_modules/.bin/" + n + "\n"},
      {"`tarvel ", "`" + n + " "},
      {" tarvel ", " " + n + " "},
      {"tarvel ", n + " "},
  };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // The scan runs left to right; on a match the replacement is appended and the matched text
  // skipped, so replaced text is never rescanned. "see `tarvel login`" becomes "see `orvanta
  // login`". A "tarvel" followed by anything other than a space (or, after the node_modules
  // prefix, a newline) is kept.
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    auto match = std::find_if(std::begin(pairs), std::end(pairs),
                              [&](const auto& pair) { return startsWith(rest, pair.first); });
    if (match == std::end(pairs)) {
      out += text[i++];
      continue;
    }
    out += match->second;
    i += match->first.size();
  }
  return out;
}

std::vector<std::string> cleanHelpPath(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = trimSpace(words[i]);
    // Help switches and --json are dropped without consuming a following word, so "tool --json
    // show" keeps {"tool", "show"}.
    if (word.empty() || word == "--help" || word == "-h" || word == "--json") continue;
    if (word.front() == '-') {
      // The word after a flag is taken as its value.
      if (i + 1 < words.size() && (words[i + 1].empty() || words[i + 1].front() != '-')) ++i;
      continue;
    }
    kept.push_back(std::move(word));
  }
  return kept;
}

bool findCommandSpec(const commandSpec& root, const std::vector<std::string>& words,
                     commandSpec& found) {
  std::vector<std::string> path = cleanHelpPath(words);
  std::size_t start = 0;
  // A leading internal or public CLI name is skipped, so "orvanta tool" and "tool" find the same
  // record; no words at all find the root.
  if (!path.empty() && (path.front() == internalCLIWord || path.front() == cliName)) start = 1;
  const commandSpec* current = &root;
  for (std::size_t i = start; i < path.size(); ++i) {
    auto child = std::find_if(current->Children.begin(), current->Children.end(),
                              [&](const commandSpec& c) { return c.Name == path[i]; });
    if (child == current->Children.end()) {
      // On a miss, found is reset, so callers never see a partial record.
      found = commandSpec{};
      return false;
    }
    current = &*child;
  }
  found = *current;
  return true;
}

Status printCommandHelp(Console& console, const commandSpec& root,
                        const std::vector<std::string>& words, bool json) {
  commandSpec spec;
  if (!findCommandSpec(root, words, spec)) {
    // The message quotes the words as typed, not the cleaned path.
    return Error("unknown help topic " + quote(joinTexts(words, " ")));
  }
  return printRecordHelp(console, spec, json);
}

Status printRecordHelp(Console& console, const commandSpec& record, bool json) {
  commandSpec spec = commandSpecWithCLIName(cliName, record);
  if (!json) {
    console.out(formatCommandHelp(spec) + "\n");
    return okStatus();
  }
  // JSON output is indented; an encoding failure is returned as the status and nothing is printed.
  Result<std::string> document = encodeJSON(spec, JSONWriter::Style::indented);
  if (!document) return document.error();
  console.out(*document + "\n");
  return okStatus();
}

std::string formatCommandHelp(const commandSpec& spec) {
  // The first line is the full command path, then the summary. The sections follow in fixed order:
  // Description, Usage, Commands, Flags, Examples, Tool protocol, each skipped when empty.
  std::string out = joinTexts(spec.Path, " ");
  if (!spec.Summary.empty()) out += "\n" + spec.Summary;
  if (!spec.Description.empty()) appendSection(out, spec.Description);
  if (!spec.Usage.empty()) appendSection(out, "Usage:\n  " + spec.Usage);
  if (!spec.Children.empty()) {
    std::string section = "Commands:";
    for (const commandSpec& child : spec.Children) {
      section += "\n  " + padRight(child.Name, commandColumn) + " " + child.Summary;
    }
    appendSection(out, section);
  }
  if (!spec.Flags.empty()) {
    std::string section = "Flags:";
    for (const flagSpec& flag : spec.Flags) {
      section += "\n  " + padRight(flagLabel(flag), flagColumn) + " " + flag.Description;
    }
    appendSection(out, section);
  }
  if (!spec.Examples.empty()) {
    std::string section = "Examples:";
    for (const std::string& example : spec.Examples) section += "\n  " + example;
    appendSection(out, section);
  }
  if (!spec.ToolID.empty()) appendSection(out, "Tool protocol:\n  " + spec.ToolID);
  // Trailing newlines are trimmed; printRecordHelp appends exactly one.
  return trimTrailingNewlines(out);
}

}  // namespace orvanta::cli
