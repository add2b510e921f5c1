// The dispatcher: help and version first, then the handler of the first word.
#pragma once

#include <string>
#include <vector>

#include "internal/support/build_settings.h"
#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"

namespace orvanta::cli {

inline const char* const& cliVersion = build::version;

using Handler = Status (*)(const Words& words);

struct commandWord {
  const char* word;
  Handler handler;
};
// The top-level vocabulary of this build, in the order of the dispatch table.
const std::vector<commandWord>& commandWords();

Status Run(const Words& words);

}  // namespace orvanta::cli
