// The tree building of parseJSON, for readers that turn only some parts of
// a text into trees (the free-form members of records read straight from
// the text) and must hold those parts exactly as parseJSON would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "internal/support/json.h"

namespace orvanta::jsontree {

// The value that begins at `p` (white space before it skipped), built as
// parseJSON builds it; `p` then stands just after it. `depth` is the number
// of containers open around the value, which the nesting limit counts.
// Nothing when the value is not valid JSON or holds a number out of range.
std::optional<JSON> buildValue(const char*& p, const char* end, std::size_t depth);

// A number token as parseJSON holds it: non-negative integers unsigned,
// negative ones signed, too large ones and fractions as doubles, "-0" as the
// double -0. Nothing when it is out of the range of a double.
std::optional<JSON> numberValue(const char* begin, const char* end);

// The value of a number that came from an integer literal within the range
// of int64 ("-0" included); nothing for 1.0, 1e3 or 2.7.
std::optional<std::int64_t> integerLiteral(const JSON& number);

}  // namespace orvanta::jsontree
