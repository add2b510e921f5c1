// Shared steps of the reply renderers: the parsed `data` member, lists of
// records and fixed-width table lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {

// The parsed `data` member; empty when envelopeData finds none.
inline std::optional<Json> replyData(std::string_view body) {
  auto raw = envelopeData(body);
  if (!raw) return std::nullopt;
  auto parsed = parseJson(*raw);
  if (!parsed) return std::nullopt;
  return std::move(parsed.value());
}

// One table line ending in a newline: each cell but the last padded to its
// width (never cut), cells separated by one blank.
inline std::string tableLine(std::initializer_list<std::string_view> cells,
                             std::initializer_list<std::size_t> widths) {
  std::string line;
  auto width = widths.begin();
  for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
    if (cell != cells.begin()) line += ' ';
    if (width != widths.end()) {
      line += padRight(*cell, *width++);
    } else {
      line += *cell;
    }
  }
  return line + "\n";
}

}  // namespace orvanta::cli
