// Filtering and text forms of capability records.
#include <algorithm>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/cli/tools/capabilities.h"
#include "internal/support/text.h"
#include "internal/support/unicode_case.h"

namespace orvanta::cli {
namespace {

// Trimmed and Unicode lower-cased so comparisons ignore letter case; an empty result turns that
// filter off in passes.
std::string filterValue(Args words, std::string_view flag) {
  return toLowerUnicode(trimSpace(flagValue(words, flag)));
}

std::string listRow(std::string_view a, std::string_view b, std::string_view c,
                    std::string_view d) {
  // ID, provider and name are padded to 32, 14 and 36 columns, and the price is left unpadded.
  // Each row starts with two spaces, which the tests rely on to find IDs.
  return "  " + tableLine({a, b, c, d}, {32, 14, 36});
}

std::string exampleJSON(const JSON& input, JSONWriter::Style style) {
  JSONWriter w(style);
  // Any input that is not an object is written as an empty object.
  w.value(input.is_object() ? input : JSON::object());
  auto text = w.finish();
  // If the writer fails, the text falls back to "{}".
  return text ? *text : "{}";
}

}  // namespace

bool capabilityHasTag(const cliCapability& record, std::string_view lowerTag) {
  // Only the record's tags are lower-cased here, so lowerTag must already be lower-case. For
  // example, tag "Search" matches --tag search.
  return std::any_of(record.Tags.begin(), record.Tags.end(),
                     [&](const std::string& tag) { return toLowerUnicode(tag) == lowerTag; });
}

bool capabilityMatchesQuery(std::string_view lowerQuery, const cliCapability& record) {
  // The query is matched as a substring of all these fields joined by spaces. For example,
  // "credits" matches the pricing "5 credits" but not "1 credit".
  std::string haystack =
      joinTexts({record.ID, record.Name, record.Kind, record.Provider, record.Description,
                 record.Pricing, joinTexts(record.Tags, " ")},
                " ");
  return toLowerUnicode(haystack).find(lowerQuery) != std::string::npos;
}

capabilityFilter::capabilityFilter(Args filterWords)
    : provider_(filterValue(filterWords, "--provider")),
      kind_(filterValue(filterWords, "--kind")),
      tag_(filterValue(filterWords, "--tag")),
      query_(filterValue(filterWords, "--query")) {
  // -q is consulted only when --query is absent or blank, so --query wins when both are given.
  if (query_.empty()) query_ = filterValue(filterWords, "-q");
}

bool capabilityFilter::passes(const cliCapability& record) const {
  // Provider and kind must match whole values after lower-casing, unlike the query's substring
  // match.
  if (!provider_.empty() && toLowerUnicode(record.Provider) != provider_) return false;
  if (!kind_.empty() && toLowerUnicode(record.Kind) != kind_) return false;
  if (!tag_.empty() && !capabilityHasTag(record, tag_)) return false;
  return query_.empty() || capabilityMatchesQuery(query_, record);
}

std::vector<cliCapability> filterCapabilities(std::vector<cliCapability> records,
                                              Args filterWords) {
  capabilityFilter filter(filterWords);
  auto fails = [&](const cliCapability& record) { return !filter.passes(record); };
  // Erase-remove keeps the passing records in their original order.
  records.erase(std::remove_if(records.begin(), records.end(), fails), records.end());
  return records;
}

void capabilityListText::add(const cliCapability& record) {
  // A new piece starts once the last one reaches 64 KiB. Since a row may push a piece past that
  // size, 512 spare bytes are reserved for the overflowing row.
  constexpr std::size_t pieceBytes = 64 * 1024;
  std::string kind = trimSpace(record.Kind);
  // A blank kind, e.g. misc.tool's " ", is grouped under "capabilities" and so printed as
  // CAPABILITIES.
  if (kind.empty()) kind = "capabilities";
  // A linear search over the kinds, so groups keep the order in which their kinds first appear.
  auto at = std::find_if(kinds_.begin(), kinds_.end(),
                         [&](const kindRows& rows) { return rows.kind == kind; });
  if (at == kinds_.end()) at = kinds_.insert(kinds_.end(), kindRows{std::move(kind), {}});
  if (at->pieces.empty() || at->pieces.back().size() >= pieceBytes) {
    at->pieces.emplace_back().reserve(pieceBytes + 512);
  }
  // Only the name is truncated to its 36-column width; ID, provider and price are written in full.
  at->pieces.back() +=
      listRow(record.ID, record.Provider, truncateText(record.Name, 36), record.Pricing);
}

// The list as printed, in order; the last piece ends with the newline.
template <class Emit>
void capabilityListText::eachPiece(Emit&& emit) const {
  // With no rows, only this line is emitted, without headers or footer.
  if (kinds_.empty()) {
    emit("No matching capabilities.\n");
    return;
  }
  for (std::size_t g = 0; g < kinds_.size(); ++g) {
    // Every group after the first is preceded by a blank line, then the upper-cased kind and the
    // column header.
    emit((g > 0 ? "\n" : "") + toUpperUnicode(kinds_[g].kind) + "\n" +
         listRow("ID", "PROVIDER", "NAME", "PRICE"));
    for (const std::string& piece : kinds_[g].pieces) emit(piece);
  }
  emit(
      "\nFilters: --provider <name> --kind <invoke|provision> --tag <tag> --query <text>\n"
      "Details: orvanta capabilities show <capability-id>\n");
}

std::string capabilityListText::text() const {
  std::string text;
  eachPiece([&](std::string_view piece) { text += piece; });
  // Trailing newlines are trimmed here, while print keeps the final one.
  return trimTrailingNewlines(text);
}

void capabilityListText::print(Console& console) const {
  eachPiece([&](std::string_view piece) { console.out(piece); });
}

std::string formatCapabilitiesList(const std::vector<cliCapability>& records) {
  capabilityListText list;
  for (const cliCapability& record : records) list.add(record);
  return list.text();
}

std::string formatCapabilityDetail(const cliCapability& record) {
  // The indented form is shown as the example, and the compact form is used in the command line.
  std::string indented = exampleJSON(record.Input, JSONWriter::Style::indented);
  std::string compact = exampleJSON(record.Input, JSONWriter::Style::compact);
  std::string text = "Capability\n";
  writeField(text, "id", record.ID);
  writeField(text, "name", record.Name);
  writeField(text, "kind", record.Kind);
  writeField(text, "provider", record.Provider);
  writeField(text, "pricing", record.Pricing);
  // Method and endpoint are joined and trimmed, so an endpoint alone prints without a leading
  // space, e.g. "method: /v1/o".
  writeField(text, "method", trimSpace(record.Method + " " + record.Endpoint));
  if (!record.Tags.empty()) writeField(text, "tags", joinTexts(record.Tags, ","));
  writeField(text, "description", record.Description);
  text += "Input example:\n" + indentBlock(indented) + "\n";
  text += "Command:\n";
  // The compact input is shell-quoted, so quotes inside it survive the shell.
  std::string invokeLine = "  orvanta invoke " + record.ID + " --input " + shellQuote(compact);
  // A provision kind gets an extra first line with --confirm --wait; the plain line is always
  // added.
  if (record.Kind == "provision") text += invokeLine + " --confirm --wait\n";
  text += invokeLine + "\n";
  return trimTrailingNewlines(text);
}

}  // namespace orvanta::cli
