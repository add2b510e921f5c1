// The local build hand-off of the deploy command: builds the app of a
// created build on this machine with the OpenNext build runner, shows every
// build log line and forwards it to the platform, packs and uploads the
// artifact and completes the build, or marks it failed when the build, the
// packing or the upload fails. The working directory is removed on every
// path.
#pragma once

#include <string>
#include <string_view>

#include "internal/appdeploy/build_log.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

// Given the build-created reply, the uploaded source archive and the project
// directory: answers the completion reply, or the error that ends the deploy.
Result<std::string> runLocalAppBuild(Context& ctx, std::string_view buildReply,
                                     const std::string& archivePath, const std::string& projectDir);

// The build log of the hand-off: each non-blank line printed as a progress
// line "[<stream or log>] <line>" and sent to the platform; a refused line
// is lost there and the build goes on. The runner serialises the calls.
appdeploy::BuildLog localBuildLogSink(Context& ctx, std::string buildID);

// POST /v1/app-builds/<id>/logs with the trimmed message and the stream.
Status appendLocalBuildLog(Context& ctx, std::string_view buildID, std::string_view stream,
                           std::string_view message);

// POST /v1/app-builds/<id>/fail with the reason.
Status failLocalBuild(Context& ctx, std::string_view buildID, std::string_view reason);

// PUT /v1/app-builds/<id>/output?kind=<kind>&filename=output.tar.gz with the
// artifact streamed from its file, under uploadTimeoutForFile. A blank kind
// is "cloudflare_opennext_artifact".
Status uploadBuildOutput(Context& ctx, std::string_view buildID, std::string_view kind,
                         const std::string& artifactPath);

}  // namespace orvanta::cli
