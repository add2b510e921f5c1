/*
 * Leaves a non-empty plain word as it is; anything else, the empty string included, is
 * shell-quoted.
 */
#include "internal/cli/services/shell_hint.h"

#include "internal/support/text.h"

namespace orvanta::cli {

std::string shellWord(std::string_view text) {
  if (!text.empty() && isPlainWord(text, "-_.:/@%+=,")) return std::string(text);
  return shellQuote(text);
}

}  // namespace orvanta::cli
