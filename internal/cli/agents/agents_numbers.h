// Numbers typed in flags such as "--max-budget 50" or "--timeout 90s": read
// from the start of the text (leading white space skipped), the longest
// beginning that has the form of a number used and the rest ignored.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::cli {

// A decimal number: "50credits" reads 50, ".5" reads 0.5. A text that does
// not begin with one fails, and so do the non-finite "nan", "inf" and values
// beyond the range of a double: a budget must be a real amount.
Result<double> leadingDecimal(std::string_view text);

// A decimal integer: "90s" reads 90, "1.5" reads 1. Fails when the text does
// not begin with one or when it does not fit 64 bits.
Result<std::int64_t> leadingInteger(std::string_view text);

}  // namespace orvanta::cli
