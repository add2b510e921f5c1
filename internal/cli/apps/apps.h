// The apps command group: the app doctor, and the app API surface and app
// commands that a deployed app publishes (from manifests the platform
// validates; the tool only checks that they are JSON and sends them as read).
#pragma once

#include <string>
#include <string_view>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status apps(Context& ctx, Args args);
commandSpec appsCommandSpec();

// --input, --file and --manifest, bare or followed by "=".
bool appAPITakesValueFlag(std::string_view word);
// The first positional word (the app id): blank words and --json passed
// over, the flags of appAPITakesValueFlag with their bare-form value, any
// other word beginning with "-" alone.
std::string appAPIFirstPositionalArg(Args words);
// The second positional word (an endpoint or command id), passing over the
// values of the flags of takesValueFlag as well.
std::string secondPositionalArg(Args words);

// The manifest: the file of --file as read (it must hold JSON), else the
// trimmed --manifest text (it must be JSON), else "usage: " and `usage`.
Result<std::string> appAPIManifestBytes(Args words, std::string_view usage);

}  // namespace orvanta::cli
