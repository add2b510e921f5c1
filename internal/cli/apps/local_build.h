// The local build hand-off of the deploy command: builds the app of a
// created build on this machine and hands the artifact to the platform.
#pragma once

#include <string>
#include <string_view>

#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

// Given the build-created reply, the uploaded source archive and the project
// directory: answers the completion reply, or the error that ends the deploy.
Result<std::string> runLocalAppBuild(Context& ctx, std::string_view buildReply,
                                     const std::string& archivePath, const std::string& projectDir);

}  // namespace orvanta::cli
