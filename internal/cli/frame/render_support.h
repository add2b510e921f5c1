// Fixed-width table lines of the reply renderers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {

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
