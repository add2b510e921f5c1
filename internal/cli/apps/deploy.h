// The deploy command: packs a local web-app project, uploads it through the
// platform's upload session, creates a build and, with --wait, builds it
// locally or follows the platform's build to a preview deployment, which
// --prod promotes to production. Every stage reports its start and duration
// on standard error and a timing summary closes every run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// Builds the app on this machine and hands the result to the platform: given
// the build-created reply, the uploaded source archive and the project
// directory; answers the completion reply or the error that ends the deploy.
using localBuildFunction = std::function<Result<std::string>(
    Context& ctx, std::string_view buildReply, const std::string& archivePath,
    const std::string& projectDir)>;

// The error of a deploy that a signal stopped.
inline constexpr std::string_view kDeployInterrupted = "deploy interrupted";

struct deployOptions {
  localBuildFunction localBuild;  // the local build mode's hand-off
};

// The options of the command as the tool runs it (the local build is
// runLocalAppBuild).
deployOptions defaultDeployOptions();

Status deploy(Context& ctx, Args args);
Status deployWithOptions(Context& ctx, Args args, const deployOptions& options);
commandSpec deployCommandSpec();

// The project directory: the first positional word, scanned with the value
// flags of the command's help record; empty when there is none.
std::string firstDeployPositional(Args words);
// True for a flag of the help record that has a value placeholder, bare or
// followed by "=".
bool deployTakesValueFlag(std::string_view word);
// The last element of the directory's absolute path: the app name when
// neither the flags nor the manifest name one.
std::string deployDefaultName(const std::string& dir);

struct deployBuildIDs {
  std::string appID;
  std::string buildID;
};
// data.app.id and data.build.id of the build-created reply. A reply that is
// not JSON fails with the parser's error; one without either id with "build
// response did not include app/build ids: %s".
Result<deployBuildIDs> buildAndAppID(std::string_view reply);

// Waits for the build (logs streamed when asked), creates the preview
// deployment, waits until it is active and, when asked, promotes it; answers
// the last reply.
Result<std::string> waitForBuildAndDeploy(Context& ctx, std::string_view buildReply, bool promote,
                                          const std::optional<JSON>& stack, bool streamLogs);
// Waits until the deployment of the created reply is active; answers its
// last status reply.
Result<std::string> waitForDeployment(Context& ctx, std::string_view createdReply);
// Prints the next page (at most 100 lines) of the build's log after the
// sequence `after`; answers the highest sequence seen. Failures are silent.
std::int64_t streamBuildLogs(Context& ctx, std::string_view buildID, std::int64_t after);
// A command line to paste: `orvanta tool call <tool> --input '{"build_id":"<id>"}' --json`
// between backticks; an id holding characters other than letters, digits,
// "-", "_", "." and ":" is written as a JSON text and the input shell-quoted.
std::string deployRecoveryCommand(std::string_view toolID, std::string_view buildID);

}  // namespace orvanta::cli
