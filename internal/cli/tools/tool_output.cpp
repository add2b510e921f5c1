// Filtering and text forms of the tool catalog.
#include <algorithm>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/cli/tools/tool.h"
#include "internal/support/text.h"
#include "internal/support/unicode_case.h"

namespace orvanta::cli {
namespace {

using toolprotocol::ToolSpec;

// The flag's value is trimmed and lower-cased so the filters compare without regard to case or
// surrounding spaces; an empty result turns that filter off in filterTools.
std::string filterValue(Args words, std::string_view flag) {
  return toLowerUnicode(trimSpace(flagValue(words, flag)));
}

// lowerTag must already be lower-cased, as filterValue gives it; each tag is lower-cased before
// the exact comparison, so the tag "GPU" matches the filter "gpu", and a tool without tags never
// matches.
bool hasTag(const ToolSpec& tool, std::string_view lowerTag) {
  return std::any_of(tool.Tags.begin(), tool.Tags.end(),
                     [&](const std::string& tag) { return toLowerUnicode(tag) == lowerTag; });
}

// "  %-34s %-14s %-12s %-12s %s\n"
std::string listRow(std::initializer_list<std::string_view> cells) {
  // Only four widths are given for five cells, so the name column is left unpadded, as in the
  // format above.
  return "  " + tableLine(cells, {34, 14, 12, 12});
}

// A non-object example such as null or [1,2] is printed as an empty object, and "{}" is also the
// fallback when the writer fails, so the shown input is always an object.
std::string exampleJSON(const JSON& example, JSONWriter::Style style) {
  JSONWriter w(style);
  w.value(example.is_object() ? example : JSON::object());
  auto text = w.finish();
  return text ? *text : "{}";
}

// Groups keep the order of their first tool, tools keep catalog order.
struct kindGroup {
  std::string label;
  std::vector<const ToolSpec*> tools;
};

// Kinds are trimmed and blank kinds fall under "tools", so kinds "llm", "" and " llm" give the
// groups "llm" (two tools) and then "tools". The groups hold pointers into the caller's vector, so
// they are valid only while that vector lives unchanged.
std::vector<kindGroup> groupByKind(const std::vector<ToolSpec>& tools) {
  std::vector<kindGroup> groups;
  for (const ToolSpec& tool : tools) {
    std::string label = trimSpace(tool.Kind);
    if (label.empty()) label = "tools";
    auto at = std::find_if(groups.begin(), groups.end(),
                           [&](const kindGroup& group) { return group.label == label; });
    // The iterator is reassigned from insert, so it stays valid even when the vector reallocates.
    if (at == groups.end()) at = groups.insert(groups.end(), kindGroup{std::move(label), {}});
    at->tools.push_back(&tool);
  }
  return groups;
}

}  // namespace

// The fields are joined with spaces, so a query can match across two adjacent fields: kind "image"
// and provider "acme" give "image acme", which the query "image acme" finds. lowerQuery must
// already be lower-case.
bool toolMatchesQuery(std::string_view lowerQuery, const ToolSpec& tool) {
  std::string haystack = joinTexts({tool.ID, tool.Name, tool.Kind, tool.Provider, tool.Description,
                                    tool.Pricing, tool.Execution.Type, joinTexts(tool.Tags, " ")},
                                   " ");
  return toLowerUnicode(haystack).find(lowerQuery) != std::string::npos;
}

// All filters must pass together. Provider and kind compare whole values, tag matches any tag, and
// query is a substring search. --query takes precedence over -q. --allowed ids are compared
// trimmed and case-folded by stringInSlice. The kept tools are copies in catalog order.
std::vector<ToolSpec> filterTools(const std::vector<ToolSpec>& tools, Args words) {
  std::string provider = filterValue(words, "--provider");
  std::string kind = filterValue(words, "--kind");
  std::string tag = filterValue(words, "--tag");
  std::string query = filterValue(words, "--query");
  if (query.empty()) query = filterValue(words, "-q");
  std::vector<std::string> allowed = splitList(flagValue(words, "--allowed"));
  std::vector<ToolSpec> kept;
  for (const ToolSpec& tool : tools) {
    if (!provider.empty() && toLowerUnicode(tool.Provider) != provider) continue;
    if (!kind.empty() && toLowerUnicode(tool.Kind) != kind) continue;
    if (!tag.empty() && !hasTag(tool, tag)) continue;
    if (!query.empty() && !toolMatchesQuery(query, tool)) continue;
    if (!allowed.empty() && !stringInSlice(tool.ID, allowed)) continue;
    kept.push_back(tool);
  }
  return kept;
}

std::string toolAvailabilityStatus(const ToolSpec& tool) {
  std::string status = trimSpace(tool.Availability.Status);
  return status.empty() ? "available" : status;
}

// The reason is appended untrimmed when it has any non-space text, e.g. an empty status with the
// reason "quota" gives "available (quota)".
std::string toolAvailabilitySummary(const ToolSpec& tool) {
  std::string summary = toolAvailabilityStatus(tool);
  if (!trimSpace(tool.Availability.Reason).empty()) {
    summary += " (" + tool.Availability.Reason + ")";
  }
  return summary;
}

std::string formatToolList(const std::vector<ToolSpec>& tools) {
  if (tools.empty()) return "No matching tools.";
  std::string text;
  bool first = true;
  // Each kind group gets an upper-cased heading and its own header row, with a blank line before
  // every group but the first; names longer than 40 are truncated.
  for (const kindGroup& group : groupByKind(tools)) {
    if (!first) text += "\n";
    first = false;
    text += toUpperUnicode(group.label) + "\n";
    text += listRow({"ID", "PROVIDER", "EXECUTION", "STATUS", "NAME"});
    for (const ToolSpec* tool : group.tools) {
      text += listRow({tool->ID, tool->Provider, tool->Execution.Type,
                       toolAvailabilityStatus(*tool), truncateText(tool->Name, 40)});
    }
  }
  text += "\nFilters: --provider <name> --kind <kind> --tag <tag> --query <text>\n";
  text += "Details: orvanta tool show <tool-id>\n";
  text += "Call: orvanta tool call <tool-id> --input '{}'\n";
  // Drops the newline that ends the footer.
  return trimTrailingNewlines(text);
}

std::string formatToolDetail(const ToolSpec& tool) {
  std::string text = "Tool\n";
  writeField(text, "id", tool.ID);
  writeField(text, "name", tool.Name);
  writeField(text, "kind", tool.Kind);
  writeField(text, "provider", tool.Provider);
  writeField(text, "pricing", tool.Pricing);
  writeField(text, "availability", toolAvailabilitySummary(tool));
  // trimSpace removes only the outer spaces left by empty parts: type "http" with an empty method
  // and path gives "http", but an empty method between two set parts leaves a double space.
  writeField(
      text, "execution",
      trimSpace(tool.Execution.Type + " " + tool.Execution.Method + " " + tool.Execution.Path));
  if (tool.Wait.Supported) {
    writeField(text, "wait", tool.Wait.PollMethod + " " + tool.Wait.PollPath);
  }
  if (!tool.Tags.empty()) writeField(text, "tags", joinTexts(tool.Tags, ","));
  writeField(text, "description", tool.Description);
  // The same example is printed twice: indented for reading, and compact and shell-quoted so the
  // command line can be pasted.
  text += "Input example:\n" +
          indentBlock(exampleJSON(tool.InputExample, JSONWriter::Style::indented)) + "\n";
  text += "Command:\n";
  text += "  orvanta tool call " + tool.ID + " --input " +
          shellQuote(exampleJSON(tool.InputExample, JSONWriter::Style::compact));
  // Tools that support waiting get these flags added to the sample command, matching the wait line
  // printed above.
  if (tool.Wait.Supported) text += " --confirm --wait";
  text += "\n";
  return trimTrailingNewlines(text);
}

}  // namespace orvanta::cli
