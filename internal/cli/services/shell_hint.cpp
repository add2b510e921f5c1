#include "internal/cli/services/shell_hint.h"

#include <algorithm>

#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

bool isPlainShellByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_.:/@%+=,").find(c) != std::string_view::npos;
}

}  // namespace

std::string shellWord(std::string_view text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), isPlainShellByte)) {
    return std::string(text);
  }
  return shellQuote(text);
}

}  // namespace orvanta::cli
