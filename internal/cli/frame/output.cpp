#include "internal/cli/frame/output.h"

#include "internal/support/console.h"
#include "internal/support/text.h"
#include "internal/support/timefmt.h"

namespace orvanta::cli {

void printJSON(std::string_view body) {
  printOut(body);
  printOut("\n");
}

std::optional<std::string> prettyJSON(std::string_view body) { return indentJson(body, "  "); }

void printPrettyJSON(std::string_view body) {
  std::optional<std::string> pretty = prettyJSON(body);
  // Two writes: appending the newline could copy a large body once more.
  printJSON(pretty ? std::string_view(*pretty) : body);
}

std::optional<std::string_view> envelopeData(std::string_view body) {
  std::optional<std::string_view> data = rawMember(body, "data");
  if (!data || *data == "null") return std::nullopt;
  return data;
}

Status decodeDataMember(std::string_view body, Json& data) {
  Result<Json> parsed = parseJson(body);
  if (!parsed) return parsed.error();
  // A null body decodes as an empty envelope, like a null member.
  if (parsed->is_null()) return Error("response did not include data");
  if (!parsed->is_object()) {
    return Error("json: cannot decode " + std::string(parsed->type_name()) +
                 " into the reply envelope");
  }
  std::optional<Json> member;
  ObjectReader reader(*parsed);
  reader.any("data", member);
  if (!member) return Error("response did not include data");
  data = std::move(*member);
  return okStatus();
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
  if (trimmed.empty()) return trimmed;
  Result<Timestamp> moment = parseRFC3339(trimmed);
  if (!moment) return trimmed;
  return formatLocalTime(*moment, "%Y-%m-%d %H:%M:%S %Z");
}

std::string metadataString(const Json& map, std::initializer_list<std::string_view> path) {
  if (path.size() == 0) return "";
  const Json* current = &map;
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
  if (maximum < 1 || trimmed.size() <= static_cast<std::size_t>(maximum)) return trimmed;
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

void printRendered(std::string_view body, bool json, const std::optional<std::string>& formatted) {
  if (json) {
    printJSON(body);
  } else if (formatted) {
    printOut(*formatted + "\n");
  } else {
    printPrettyJSON(body);
  }
}

}  // namespace orvanta::cli
