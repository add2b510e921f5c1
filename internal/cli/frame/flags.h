// Hand-made scanning of a handler's words: exact, case-sensitive comparisons
// of whole words; unknown words are ignored.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/support/duration.h"

namespace orvanta::cli {

// A list of words a caller owns (tests, built argument lists).
using Words = std::vector<std::string>;
// The words a handler or scanner is given: a view, never a copy.
using Args = std::span<const std::string>;

// A word of the form "<flag>=<value>" (the value possibly empty).
bool isAssignmentOf(std::string_view word, std::string_view flag);

bool hasFlag(Args words, std::string_view flag);
bool wantsHelp(Args words);
std::string flagValue(Args words, std::string_view flag);
std::vector<std::string> flagValues(Args words, std::string_view flag);
Duration parseDurationFlag(Args words, std::string_view flag, Duration fallback);

bool takesValueFlag(std::string_view word);
std::string firstPositionalArg(Args words);
std::vector<std::string> splitList(std::string_view text);
std::string pathEscapeServiceID(std::string_view id);

}  // namespace orvanta::cli
