// The dispatcher: help and version first, then the handler of the first word.
#pragma once

#include <string>
#include <vector>

#include "internal/cli/flags.h"
#include "internal/support/error.h"

namespace orvanta::cli {

inline constexpr const char* cliVersion = ORVANTA_VERSION;

using Handler = Status (*)(const Words& words);

struct commandWord {
  const char* word;
  Handler handler;
};
// The top-level vocabulary of this build, in the order of the dispatch table.
const std::vector<commandWord>& commandWords();

Status Run(const Words& words);

}  // namespace orvanta::cli
