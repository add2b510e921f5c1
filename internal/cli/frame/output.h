// Printers, the reply envelope and the small text functions of every renderer.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// The body byte for byte plus one newline.
void printJSON(std::string_view body);
// The body re-indented with two blanks, or empty when it is not valid JSON.
std::optional<std::string> prettyJSON(std::string_view body);
// prettyJSON of the body, or the body unchanged, plus one newline.
void printPrettyJSON(std::string_view body);

// Raw text of the reply's `data` member; empty when the body is not a JSON
// object, has no `data`, or has null there.
std::optional<std::string_view> envelopeData(std::string_view body);

// Decodes `data` of the body into the record (see readJson in json.h).
// Body not JSON or not an object: the parse error; missing or null `data`:
// "response did not include data"; a shape mismatch: a decoding error.
template <class R>
Status decodeCLIData(std::string_view body, R& target);

// Appends "  label: value\n" with the trimmed value, or nothing when it is blank.
void writeField(std::string& buffer, std::string_view label, std::string_view value);

std::string formatCredits(double amount);
std::string formatTimestamp(std::string_view text);
std::string metadataString(const Json& map, std::initializer_list<std::string_view> path);
std::string indentBlock(std::string_view text);
std::string oneLine(std::string_view text);
std::string truncateText(std::string_view text, int maximum);
std::string firstNonEmpty(std::initializer_list<std::string_view> values);

// Prints `text` plus a newline when a format function recognised the reply,
// else printPrettyJSON of the body; with json, printJSON of the body.
void printRendered(std::string_view body, bool json, const std::optional<std::string>& formatted);

// ---- implementation of the template ----
Status decodeDataMember(std::string_view body, Json& data);  // the shared steps

template <class R>
Status decodeCLIData(std::string_view body, R& target) {
  Json data;
  ORV_TRY(decodeDataMember(body, data));
  R record{};
  if (!readJson(data, record)) return Error("json: cannot decode response data");
  target = std::move(record);
  return okStatus();
}

}  // namespace orvanta::cli
