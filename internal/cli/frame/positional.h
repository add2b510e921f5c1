// The one scanner of positional words. A verb names the flags whose bare
// form takes the next word as its value; the others are passed over alone.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/flags.h"

namespace orvanta::cli {

// The names of the flags that take a value.
using valueFlagList = std::vector<std::string>;

// The 13 flags of takesValueFlag: the list of firstPositionalArg and of the
// verbs that scan as it does.
const valueFlagList& commonValueFlags();

// The flags of a record and of its subtree that have a value placeholder.
valueFlagList valueFlagsOf(const commandSpec& record);

// The flags of both lists.
valueFlagList joinValueFlags(valueFlagList first, const valueFlagList& second);

// True when the word is one of the flags, or one of them followed by "=".
bool isValueFlag(std::string_view word, std::span<const std::string> flags);

inline constexpr std::size_t allPositionals = std::numeric_limits<std::size_t>::max();

// Where the positional words stand, at most `limit` of them: each word is
// trimmed; blank words and "--json" are passed over; a value flag is passed
// over, in its bare form (no "=") with the next word when there is one; any
// other word beginning with "-" is passed over alone.
std::vector<std::size_t> positionalIndexes(Args words, std::span<const std::string> valueFlags,
                                           std::size_t limit = allPositionals);

// The positional words, trimmed, in order.
std::vector<std::string> positionalWords(Args words, std::span<const std::string> valueFlags,
                                         std::size_t limit = allPositionals);

// The positional word at `index` (0 is the first), trimmed; empty when
// there are not that many.
std::string positionalWord(Args words, std::span<const std::string> valueFlags,
                           std::size_t index = 0);

}  // namespace orvanta::cli
