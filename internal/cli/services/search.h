// Discovery from the terminal: the catalog search and one service card.
// `servicesShow` is also the body of the top-level `show`, which hands it
// all its words.
#pragma once

#include <string>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status search(Context& ctx, Args args);
commandSpec searchCommandSpec();

// The service id is the first positional word; "--scope" and "--json".
Status servicesShow(Context& ctx, Args args);
commandSpec servicesShowCommandSpec();

// The positional words: each word trimmed; empty words, "--json", a flag
// that takes a value (with its value when written bare) and any other word
// beginning with "-" skipped.
std::vector<std::string> positionalArgs(Args words);
// The positional words joined by one blank.
std::string positionalQuery(Args words);

}  // namespace orvanta::cli
