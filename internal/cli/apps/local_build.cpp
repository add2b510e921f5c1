#include "internal/cli/apps/local_build.h"

#include <chrono>
#include <tuple>
#include <utility>

#include "internal/appdeploy/artifacts.h"
#include "internal/appdeploy/local_build_workspace.h"
#include "internal/appdeploy/policy.h"
#include "internal/appdeploy/runner.h"
#include "internal/cli/apps/deploy_output.h"
#include "internal/cli/apps/source_upload.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

// The build time-out when the build's policy sets none.
constexpr Duration kLocalBuildTimeout = 45min;

constexpr std::string_view kLocalBuildInterrupted = "local build interrupted";

// The `data` of the reply of POST /v1/app-builds, as far as the hand-off
// reads it.
struct localBuildCreatedData {
  appdeploy::Build build;
  static constexpr auto jsonFields() {
    return std::tuple{field("build", &localBuildCreatedData::build)};
  }
};

std::string buildPath(std::string_view buildID, std::string_view rest) {
  return "/v1/app-builds/" + escapePathSegment(buildID) + std::string(rest);
}

Result<std::string> completionBody(const appdeploy::BuildRunResult& result) {
  JSONWriter w;
  w.beginObject();
  w.key("metadata").beginObject();
  w.member("build_strategy", "local");
  w.member("completed_by", "tarvel-cli-local-build");
  w.member("package_manager", result.PackageManager);
  w.endObject();
  w.member("output_kind", result.OutputKind);
  w.endObject();
  return w.finish();
}

bool interrupted(const Context& ctx) { return ctx.interrupts.cancellation().cancelled(); }

// Marks the build failed (a refusal of that is not reported) and answers the
// error of the step that failed; after an interrupt, both the reason and the
// answer say so.
Error failedStep(Context& ctx, std::string_view buildID, Error error) {
  if (interrupted(ctx)) error = Error(std::string(kLocalBuildInterrupted));
  (void)failLocalBuild(ctx, buildID, error.message());
  return error;
}

// A step that ended well but after an interrupt: the build is marked failed
// before anything more is done.
Status failIfInterrupted(Context& ctx, std::string_view buildID) {
  if (!interrupted(ctx)) return okStatus();
  return failedStep(ctx, buildID, Error(std::string(kLocalBuildInterrupted)));
}

std::string elapsedSince(Context& ctx, Clock::TimePoint start) {
  return formatDeployDuration(ctx.clock.now() - start);
}

Result<appdeploy::BuildRunResult> buildInWorkspace(Context& ctx, const appdeploy::Build& build,
                                                   const std::string& workRoot,
                                                   const std::string& archivePath,
                                                   const std::string& projectDir) {
  // The runner keeps the platform credentials away from the build's programs
  // and redacts every sensitive value of this environment from the log.
  appdeploy::BuildRunner runner = appdeploy::NewBuildRunner(
      workRoot, kLocalBuildTimeout, ctx.processes, ctx.clock, ctx.env.entries());
  // An interrupt kills the running program and starts no other.
  return runner.RunOpenNextWithOptions(ctx.interrupts.cancellation(), build, archivePath,
                                       localBuildLogSink(ctx, build.ID),
                                       appdeploy::BuildRunOptions{projectDir});
}

// The build, the artifact and its upload, and the completion, in the
// workspace; every failure but the completion's marks the build failed.
Result<std::string> handOff(Context& ctx, const appdeploy::Build& build,
                            const appdeploy::LocalBuildWorkspace& workspace,
                            const std::string& archivePath, const std::string& projectDir) {
  ORV_TRY(failIfInterrupted(ctx, build.ID));
  auto result = buildInWorkspace(ctx, build, workspace.path(), archivePath, projectDir);
  if (!result) return failedStep(ctx, build.ID, result.error());
  ORV_TRY(failIfInterrupted(ctx, build.ID));

  printDeployProgress(ctx, "local build completed; archiving output");
  Clock::TimePoint start = ctx.clock.now();
  const std::string artifact = workspace.artifactPath();
  Status packed = appdeploy::ArchiveOpenNextOutput(result->OutputArtifactPath, artifact);
  if (!packed) return failedStep(ctx, build.ID, packed.error());
  ORV_TRY(failIfInterrupted(ctx, build.ID));
  printDeployProgress(ctx, "timing local_archive_output=" + elapsedSince(ctx, start));

  printDeployProgress(ctx, "uploading local build artifact");
  start = ctx.clock.now();
  Status uploaded = uploadBuildOutput(ctx, build.ID, result->OutputKind, artifact);
  if (!uploaded) return failedStep(ctx, build.ID, uploaded.error());
  ORV_TRY(failIfInterrupted(ctx, build.ID));
  printDeployProgress(ctx, "timing local_upload_output=" + elapsedSince(ctx, start));

  ORV_ASSIGN_OR_RETURN(std::string body, completionBody(*result));
  ORV_ASSIGN_OR_RETURN(std::string completed,
                       request(ctx, "POST", buildPath(build.ID, "/complete"), std::move(body)));
  printDeployProgress(ctx, "local build succeeded build=" + build.ID);
  return completed;
}

}  // namespace

Result<std::string> runLocalAppBuild(Context& ctx, std::string_view buildReply,
                                     const std::string& archivePath,
                                     const std::string& projectDir) {
  ORV_ASSIGN_OR_RETURN(localBuildCreatedData created,
                       decodeData<localBuildCreatedData>(buildReply, missingData::emptyRecord));
  const appdeploy::Build& build = created.build;
  if (trimSpace(build.ID).empty()) return Error("build response did not include build details");
  ORV_ASSIGN_OR_RETURN(auto workspace,
                       appdeploy::LocalBuildWorkspace::create(temporaryDirectory(ctx.env)));
  printDeployProgress(ctx, "local build started build=" + build.ID);
  // The workspace goes when this returns, whatever the outcome.
  return handOff(ctx, build, *workspace, archivePath, projectDir);
}

appdeploy::BuildLog localBuildLogSink(Context& ctx, std::string buildID) {
  return [&ctx, buildID = std::move(buildID)](std::string_view stream, std::string_view message) {
    std::string line = trimSpace(message);
    // After an interrupt the build only ends: its last lines (a child being
    // killed) are neither shown nor forwarded.
    if (line.empty() || interrupted(ctx)) return;
    std::string label = trimSpace(stream);
    std::string text = "[" + (label.empty() ? std::string("log") : label) + "] " + line;
    // Only the children's own lines pass unescaped: the build's other lines
    // quote the platform's build record.
    if (stream == "stdout" || stream == "stderr") {
      printDeployChildLine(ctx, text);
    } else {
      printDeployProgress(ctx, text);
    }
    (void)appendLocalBuildLog(ctx, buildID, stream, line);
  };
}

Status appendLocalBuildLog(Context& ctx, std::string_view buildID, std::string_view stream,
                           std::string_view message) {
  JSONWriter w;
  w.beginObject();
  w.member("message", trimSpaceView(message));
  w.member("stream", stream);
  w.endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  ORV_TRY(request(ctx, "POST", buildPath(buildID, "/logs"), std::move(body)));
  return okStatus();
}

Status failLocalBuild(Context& ctx, std::string_view buildID, std::string_view reason) {
  // The reason is stored on the platform like the build log, and hides the
  // same values.
  std::string redacted =
      appdeploy::redactSecretValues(reason, appdeploy::sensitiveEnvValues(ctx.env.entries()));
  JSONWriter w;
  w.beginObject();
  w.member("reason", redacted);
  w.endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  std::string path = buildPath(buildID, "/fail");
  if (interrupted(ctx)) {
    ORV_TRY(requestAfterInterrupt(ctx, "POST", path, std::move(body)));
  } else {
    ORV_TRY(request(ctx, "POST", path, std::move(body)));
  }
  return okStatus();
}

Status uploadBuildOutput(Context& ctx, std::string_view buildID, std::string_view kind,
                         const std::string& artifactPath) {
  std::string kindValue = trimSpace(kind);
  if (kindValue.empty()) kindValue = appdeploy::OpenNextArtifactKind;
  std::string path = buildPath(
      buildID, "/output?kind=" + escapeQueryComponent(kindValue) + "&filename=output.tar.gz");
  ORV_ASSIGN_OR_RETURN(BodyReader body, bodyFromFile(artifactPath));
  HeaderMap headers{{"Content-Type", "application/gzip"}};
  ORV_TRY(requestWithReaderTimeout(ctx, "PUT", path, std::move(body), headers,
                                   uploadTimeoutForFile(ctx.env, artifactPath), ""));
  return okStatus();
}

}  // namespace orvanta::cli
