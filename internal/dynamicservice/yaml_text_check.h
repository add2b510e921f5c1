// Checks on YAML text before the parser sees it. The parser is handed only
// text it reads in bounded time:
// - YAML text is Unicode: bytes that are not UTF-8 fail (on some, an invalid
//   byte in a directive line, the parser spins without end);
// - directive lines (a "%" at the start of a line) cost the parser time that
//   grows with the square of their length, so all of them together may hold
//   at most maxYAMLDirectiveBytes bytes (a manifest needs none; "%YAML 1.2"
//   and a few %TAG lines stay far below).
#pragma once

#include <cstddef>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::dynamicservice {

inline constexpr std::size_t maxYAMLDirectiveBytes = 4096;

// Texts of failures begin "yaml: line N" like the parser's own.
Status checkYAMLText(std::string_view bytes);

}  // namespace orvanta::dynamicservice
