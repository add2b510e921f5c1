/*
 * Implements the CLI's output helpers: printing reply bodies raw or re-indented, reading and
 * explaining a reply's data envelope, formatting credits, dollars and times, and small text
 * shaping for rendered fields. printRendered is where renderers branch: raw JSON for --json, else
 * the command's formatter, else pretty JSON. printLocalResult builds a success and data object
 * with JSONWriter for results the platform never sent.
 */
#include "internal/cli/frame/output.h"

#include <charconv>

#include "internal/support/text.h"
#include "internal/support/timefmt.h"

namespace orvanta::cli {

void printJSON(Console& console, std::string_view body) {
  console.outBytes(body);
  console.outBytes("\n");
}

std::optional<std::string> prettyJSON(std::string_view body) { return indentJSON(body, "  "); }

void printPrettyJSON(Console& console, std::string_view body) {
  std::optional<std::string> pretty = prettyJSON(body);
  // Text for a person: inside JSON strings a C1 control or DEL becomes its
  // \u escape, which reads back as the same text. Two writes: appending the
  // newline could copy a large body once more.
  console.out(pretty ? std::string_view(*pretty) : body);
  console.out("\n");
}

std::optional<std::string_view> envelopeData(std::string_view body) {
  // Every decoding failure, including absent or null data, becomes nullopt, so callers cannot tell
  // these cases apart.
  auto data = decodeData<std::string_view>(body);
  if (!data) return std::nullopt;
  return *data;
}

Error envelopeError(std::string_view body) {
  // A parse failure returns the parser's own error; otherwise the body is valid JSON of the wrong
  // type, and the message names that type, for example "array".
  Result<JSON> parsed = parseJSON(body);
  if (!parsed) return parsed.error();
  return Error("json: cannot decode " + std::string(parsed->type_name()) +
               " into the reply envelope");
}

void writeField(std::string& buffer, std::string_view label, std::string_view value) {
  std::string_view trimmed = trimSpaceView(value);
  if (trimmed.empty()) return;
  buffer += "  ";
  buffer += label;
  buffer += ": ";
  buffer += trimmed;
  buffer += '\n';
}

std::string formatCredits(double amount) { return shortestDecimal(amount) + " credits"; }

std::string formatTimestamp(std::string_view text) {
  std::string trimmed = trimSpace(text);
  // Blank input gives an empty string; text that is not RFC 3339 comes back trimmed but otherwise
  // unchanged instead of failing.
  if (trimmed.empty()) return trimmed;
  Result<Timestamp> moment = parseRFC3339(trimmed);
  if (!moment) return trimmed;
  return formatLocalTime(*moment, "%Y-%m-%d %H:%M:%S %Z");
}

std::string metadataString(const JSON& map, std::initializer_list<std::string_view> path) {
  // An empty path gives "" instead of the map itself. Each key goes down one object level, and a
  // non-object on the way, a missing key or a final non-string gives ""; path {"a","b"} on
  // {"a":{"b":7}} gives "".
  if (path.size() == 0) return "";
  const JSON* current = &map;
  for (std::string_view key : path) {
    if (!current->is_object()) return "";
    auto found = current->find(std::string(key));
    if (found == current->end()) return "";
    current = &*found;
  }
  if (!current->is_string()) return "";
  return trimSpace(current->get_ref<const std::string&>());
}

std::string indentBlock(std::string_view text) {
  // Trailing newlines are removed first so the result never ends on an indent-only line; "a\nb\n"
  // becomes "  a\n  b".
  std::string rest = trimTrailingNewlines(text);
  std::string out = "  ";
  for (char c : rest) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

std::string oneLine(std::string_view text) { return joinTexts(splitFields(text), " "); }

std::string truncateText(std::string_view text, int maximum) {
  std::string trimmed = trimSpace(text);
  // A maximum below 1 turns the cut off.
  if (maximum < 1 || trimmed.size() <= static_cast<std::size_t>(maximum)) return trimmed;
  // At 3 or less there is no room for "...", so the text is cut bare.
  if (maximum <= 3) return trimmed.substr(0, static_cast<std::size_t>(maximum));
  // The text starts with a non-blank, so trimming both ends trims only the cut end.
  return trimSpace(std::string_view(trimmed).substr(0, static_cast<std::size_t>(maximum - 3))) +
         "...";
}

std::string firstNonEmpty(std::initializer_list<std::string_view> values) {
  for (std::string_view value : values) {
    std::string_view trimmed = trimSpaceView(value);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "";
}

void printRendered(Console& console, std::string_view body, bool json, replyFormatter format) {
  if (json) {
    printJSON(console, body);
    return;
  }
  if (std::optional<std::string> formatted = format(body)) {
    console.out(*formatted);
    console.out("\n");
  } else {
    printPrettyJSON(console, body);
  }
}

Status printLocalResult(Console& console, bool success,
                        const std::function<void(JSONWriter&)>& writeData,
                        localResultLayout layout) {
  // Only dataFirstCompact is written compact; both data-first layouts write success after data.
  bool compact = layout == localResultLayout::dataFirstCompact;
  JSONWriter w(compact ? JSONWriter::Style::compact : JSONWriter::Style::indented);
  w.beginObject();
  if (layout == localResultLayout::successFirstIndented) w.key("success").boolean(success);
  w.key("data");
  writeData(w);
  if (layout != localResultLayout::successFirstIndented) w.key("success").boolean(success);
  w.endObject();
  // A writer error returns before anything is printed, so no partial JSON reaches the console.
  ORV_ASSIGN_OR_RETURN(std::string text, w.finish());
  console.outBytes(text + "\n");
  return okStatus();
}

std::string formatSignedCredits(double amount) {
  // Zero gets no "+".
  if (amount > 0) return "+" + formatCredits(amount);
  return formatCredits(amount);
}

std::string formatUSD(double amount) {
  // to_chars never consults the locale, unlike printf's "%.2f".
  char digits[400];
  // 400 bytes hold any finite double in fixed notation with two decimals, whose largest integer
  // part has 309 digits; if the conversion fails, plainNumber gives the text instead.
  auto [end, failed] =
      std::to_chars(digits, digits + sizeof digits, amount, std::chars_format::fixed, 2);
  if (failed != std::errc()) return "$" + plainNumber(amount);
  return "$" + std::string(digits, end);
}

std::string formatOptionalCredits(const std::optional<double>& amount, std::string_view fallback) {
  if (!amount) return std::string(fallback);
  return formatCredits(*amount);
}

std::string formatOptionalUSD(const std::optional<double>& amount) {
  if (!amount) return "";
  return formatUSD(*amount);
}

std::string formatTimestampTable(std::string_view text) {
  std::string trimmed = trimSpace(text);
  if (trimmed.empty()) return "";
  auto moment = parseRFC3339(trimmed);
  if (moment) return formatLocalTime(*moment, "%Y-%m-%d %H:%M");
  // Unparsable text is cut to 16 bytes, the length of the "YYYY-MM-DD HH:MM" form.
  if (trimmed.size() > 16) trimmed.resize(16);
  return trimmed;
}

}  // namespace orvanta::cli
