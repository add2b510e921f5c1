#include "internal/cli/apps/local_build.h"

namespace orvanta::cli {

// The local OpenNext build runner is not part of this tool yet: the deploy
// command reaches this point only with --wait and the local build mode.
Result<std::string> runLocalAppBuild(Context&, std::string_view, const std::string&,
                                     const std::string&) {
  return Error(
      "local build is not available in this version of orvanta: deploy with --build remote");
}

}  // namespace orvanta::cli
