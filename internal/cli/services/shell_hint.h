// Values from platform replies placed in ready-to-copy command lines.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::cli {

// The text as it is when it is a plain shell word (letters, digits and
// - _ . : / @ % + = ,), else quoted for a POSIX shell, so that a value a
// reply controls can never run anything when the line is pasted.
std::string shellWord(std::string_view text);

}  // namespace orvanta::cli
