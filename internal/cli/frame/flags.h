// Hand-made scanning of a handler's words: exact, case-sensitive comparisons
// of whole words; unknown words are ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/support/duration.h"

namespace orvanta::cli {

using Words = std::vector<std::string>;

bool hasFlag(const Words& words, std::string_view flag);
bool wantsHelp(const Words& words);
std::string flagValue(const Words& words, std::string_view flag);
std::vector<std::string> flagValues(const Words& words, std::string_view flag);
Duration parseDurationFlag(const Words& words, std::string_view flag, Duration fallback);

bool takesValueFlag(std::string_view word);
std::string firstPositionalArg(const Words& words);
std::vector<std::string> splitList(std::string_view text);
std::string pathEscapeServiceID(std::string_view id);

}  // namespace orvanta::cli
