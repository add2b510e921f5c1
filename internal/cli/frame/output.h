// Printers, the reply envelope and the small text functions of every renderer.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/support/console.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"
#include "internal/support/json_record_scan.h"

namespace orvanta::cli {

using orvanta::readJSON;
using orvanta::writeJSON;

// The body byte for byte plus one newline ("--json" output: no escaping).
void printJSON(Console& console, std::string_view body);
// The body re-indented with two blanks, or empty when it is not valid JSON.
std::optional<std::string> prettyJSON(std::string_view body);
// prettyJSON of the body, or the body unchanged, plus one newline, as text
// for a person (Console::out escapes terminal controls).
void printPrettyJSON(Console& console, std::string_view body);

// Raw text of the reply's `data` member; empty when the body is not a JSON
// object, has no `data`, or has null there.
std::optional<std::string_view> envelopeData(std::string_view body);

// What decodeData answers when the reply holds no `data` (the member is
// absent or null, or the body is the JSON null).
enum class missingData {
  fail,         // the error "response did not include data"
  emptyRecord,  // R{}, a record without members
  // The body taken as a free-form value (R = JSON): its member named exactly
  // "data" (null there is the value null), or else the whole body, also
  // when that is not an object.
  wholeBody,
};

// The one way to read a reply's `data` member, straight from the text into
// R: a record, a list of records, any value (JSON) or the value's own text
// (std::string_view). The member is found as records find their members.
// Body not JSON: the parse error; not an object: a decoding error; no
// `data`: as `missing` says; a shape mismatch: a decoding error.
template <class R>
Result<R> decodeData(std::string_view body, missingData missing = missingData::fail);

template <class R>
Status decodeCLIData(std::string_view body, R& target) {
  ORV_ASSIGN_OR_RETURN(target, decodeData<R>(body));
  return okStatus();
}

// Appends "  label: value\n" with the trimmed value, or nothing when it is blank.
void writeField(std::string& buffer, std::string_view label, std::string_view value);

std::string formatCredits(double amount);
std::string formatTimestamp(std::string_view text);
std::string metadataString(const JSON& map, std::initializer_list<std::string_view> path);
std::string indentBlock(std::string_view text);
std::string oneLine(std::string_view text);
std::string truncateText(std::string_view text, int maximum);
std::string firstNonEmpty(std::initializer_list<std::string_view> values);

// "+12.5 credits" for a positive amount, formatCredits otherwise.
std::string formatSignedCredits(double amount);
// "$1.50": two decimals, rounded, a negative sign after the dollar sign;
// independent of the process locale.
std::string formatUSD(double amount);
std::string formatOptionalCredits(const std::optional<double>& amount, std::string_view fallback);
std::string formatOptionalUSD(const std::optional<double>& amount);

// "2026-03-01 14:05" in local time; an unparsable text trimmed and cut to 16 bytes.
std::string formatTimestampTable(std::string_view text);

// The renderer pair convention: with json printJSON of the body; else the
// format function's text plus a newline when it recognised the reply, else
// printPrettyJSON of the body.
using replyFormatter = std::optional<std::string> (*)(std::string_view body);
void printRendered(Console& console, std::string_view body, bool json, replyFormatter format);

// The "--json" form of a result computed without the platform: an object of
// `success` and `data` in the layout the command uses.
enum class localResultLayout {
  successFirstIndented,  // {"success": ..., "data": ...} indented by two blanks
  dataFirstIndented,     // {"data": ..., "success": ...} indented by two blanks
  dataFirstCompact,      // {"data":...,"success":...} on one line
};
Status printLocalResult(Console& console, bool success,
                        const std::function<void(JSONWriter&)>& writeData,
                        localResultLayout layout);

// ---- implementation of the template ----
// The error of a body that is not JSON, or is JSON but not an object.
Error envelopeError(std::string_view body);

template <class R>
Result<R> decodeData(std::string_view body, missingData missing) {
  const bool whole = missing == missingData::wholeBody;
  const memberMatch match = whole ? memberMatch::exactName : memberMatch::recordRule;
  R data{};
  switch (readMember(body, "data", match, data)) {
    case memberReading::read:
      return data;
    case memberReading::mismatch:
      return Error("json: cannot decode response data");
    case memberReading::invalid:
      return envelopeError(body);
    case memberReading::notObject:
      if (!whole) return envelopeError(body);
      break;
    case memberReading::absent:
      break;
  }
  if constexpr (std::is_same_v<R, JSON>) {
    if (whole) return parseJSON(body);
  }
  if (missing == missingData::emptyRecord) return R{};
  return Error("response did not include data");
}

}  // namespace orvanta::cli
