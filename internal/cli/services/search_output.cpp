/*
 * Turns catalog search replies and service cards into terminal text. Each formatter decodes the
 * body into a typed envelope and returns nullopt when the shape does not match. The print
 * functions then hand the body, the JSON switch and the formatter to printRendered. As the tests
 * show, that prints a non-JSON body as it is and an unrecognised JSON body re-indented. The search
 * table and each hit's block use the same column widths, so header and rows line up.
 */
#include "internal/cli/services/search_output.h"

#include <charconv>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/cli/services/shell_hint.h"
#include "internal/servicecatalog/metadata.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Cut width for a hit's description, including the "..." that truncateText adds: thirty "word "
// repeats become 21 words (105 bytes) plus "wo" plus "...", which is 110.
constexpr int descriptionWidth = 110;
// Caps the command hints at three; the count is of entry points looked at, not of lines printed.
constexpr std::size_t commandHintCount = 3;

// Each hit is one table row followed by indented detail lines. The description is flattened by
// oneLine, so "web,\n  read pages\tand" becomes "web, read pages and", and a blank-only
// description adds no line.
void writeSearchHit(std::string& out, const servicecatalog::SearchResult& hit) {
  out += tableLine({hit.id, hit.category, formatScore(hit.score), hit.name}, {28, 28, 8});
  std::string description = truncateText(oneLine(hit.description), descriptionWidth);
  if (!description.empty()) out += "  " + description + "\n";
  if (!hit.matched_operations.empty()) {
    out += "  operations: " + joinTexts(hit.matched_operations, ", ") + "\n";
  }
  // shellWord quotes the id only when it needs it: "it's" is printed as 'it'"'"'s' so the line can
  // be pasted into a shell.
  out += "  show: orvanta services show " + shellWord(hit.id) + "\n";
}

void writeOperations(std::string& out, const servicecatalog::ServiceCard& card) {
  if (card.operations.empty()) return;
  out += "Operations:\n";
  for (const servicecatalog::OperationRef& op : card.operations) {
    // Only the first two columns are padded (32 and 8 wide). An operation with empty action,
    // method and path still prints its padding as a line of trailing blanks.
    out += "  " + tableLine({op.id, op.action, op.execution.Method, op.execution.Path}, {32, 8});
  }
}

// Only the first three entry points count, whatever they hold.
void writeCommandHints(std::string& out, const servicecatalog::ServiceCard& card) {
  // The heading depends only on the list being non-empty, so a card whose first three commands are
  // all blank still prints "Command hints:" with nothing under it.
  if (card.entrypoints.empty()) return;
  out += "Command hints:\n";
  // Blank commands still use up a slot: with entry points "cmd", "  ", "third", "fourth", only
  // "cmd" and "third" are printed.
  for (std::size_t i = 0; i < card.entrypoints.size() && i < commandHintCount; ++i) {
    const std::string& command = card.entrypoints[i].command;
    if (!trimSpace(command).empty()) out += "  " + command + "\n";
  }
}

}  // namespace

// to_chars rounds the exact binary value to one fixed decimal. For example, 1234.56 gives
// "1234.6", and 0.35, stored just below a half, gives "0.3".
std::string formatScore(double score) {
  // 400 bytes holds the fixed form of any finite double: at most 309 integer digits, a sign and
  // ".d".
  char digits[400];
  auto [end, failed] =
      std::to_chars(digits, digits + sizeof digits, score, std::chars_format::fixed, 1);
  // plainNumber is used only when to_chars reports an error, so the caller always gets some text.
  if (failed != std::errc()) return plainNumber(score);
  return std::string(digits, end);
}

std::optional<std::string> formatServiceSearchResponse(std::string_view body) {
  auto envelope = servicecatalog::decodeServiceSearchEnvelope(body);
  // A shape mismatch yields nullopt, which makes printRendered fall back to the raw or re-indented
  // body.
  if (!envelope) return std::nullopt;
  // The tests show that an empty array, a null "data" and a missing "data" all decode to an empty
  // list and reach this line.
  if (envelope->data.empty()) return "No services found.";
  std::string out = "Services\n";
  // Uses the same widths as writeSearchHit's rows so the header sits over the columns.
  out += tableLine({"ID", "CATEGORY", "SCORE", "NAME"}, {28, 28, 8});
  for (const servicecatalog::SearchResult& hit : envelope->data) writeSearchHit(out, hit);
  // Every block ends in "\n". The trailing ones are removed here, and the tests show a single
  // newline added again when printed.
  return trimTrailingNewlines(out);
}

std::optional<std::string> formatServiceDetailResponse(std::string_view body) {
  auto envelope = servicecatalog::decodeServiceCardEnvelope(body);
  // A null "data" decodes to an empty id, so it is rejected along with a card whose id is "".
  if (!envelope || envelope->data.id.empty()) return std::nullopt;
  const servicecatalog::ServiceCard& card = envelope->data;
  // The name line is written even when the name is empty, which leaves a bare "\n" at the top. The
  // writeField calls below leave out empty values.
  std::string out = card.name + "\n";
  writeField(out, "id", card.id);
  writeField(out, "category", card.category);
  writeField(out, "description", card.description);
  if (!card.aliases.empty()) writeField(out, "aliases", joinTexts(card.aliases, ", "));
  writeOperations(out, card);
  writeCommandHints(out, card);
  return trimTrailingNewlines(out);
}

// With json set, the tests show the reply printed byte for byte, even when it would not render.
void printServiceSearchResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatServiceSearchResponse);
}

void printServiceDetailResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatServiceDetailResponse);
}

}  // namespace orvanta::cli
