// Discovery from the terminal: the catalog search and one service card.
// `servicesShow` is also the body of the top-level `show`, which hands it
// all its words.
#pragma once

#include <string>
#include <string_view>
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

// The path of one service card: the id as one path segment (":" as "%3A"),
// and "?scope=" with the escaped scope when the scope is not empty.
std::string serviceCardPath(std::string_view id, std::string_view scope);

// "--scope" of the discovery commands (search, services show, show).
flagSpec discoveryScopeFlag();

// The positional words: each word trimmed; empty words, "--json", a flag
// that takes a value (with its value when written bare) and any other word
// beginning with "-" skipped.
std::vector<std::string> positionalArgs(Args words);
// The positional words joined by one blank.
std::string positionalQuery(Args words);

}  // namespace orvanta::cli
