/*
 * Runs the deploy command in stages. The words and the project's deploy manifest resolve a plan,
 * the directory is packed into a temporary archive, and the archive is uploaded and validated as a
 * source. A build is then created, and with --wait a local build runs when that mode is chosen
 * before the release is awaited. Each stage is timed through `deployTimings`, and the timings
 * print once the command ends. Cancellation is checked between stages, and an interrupted run ends
 * with `kDeployInterrupted`. The last reply is printed as JSON with --json, or otherwise as a
 * created summary.
 */
#include "internal/cli/apps/deploy.h"

#include "internal/appdeploy/source_archive.h"
#include "internal/cli/apps/deploy_output.h"
#include "internal/cli/apps/local_build.h"
#include "internal/cli/apps/project_manifest.h"
#include "internal/cli/apps/source_upload.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/positional.h"
#include "internal/support/files.h"
#include "internal/support/paths.h"
#include "internal/support/temporary_file.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

constexpr const char* kDeployUsageError =
    "usage: orvanta deploy <dir> --name <app> [--app-id app_id] [--framework nextjs] "
    "[--target cloudflare] [--full-stack] [--auth lazy|required|none] "
    "[--payment-price-credits n] [--wait] [--json]";

// The flags of the help record that have a value placeholder.
const valueFlagList& deployValueFlags() {
  // Computed once on first use from the deploy help record, and shared by the two positional
  // helpers at the end.
  static const valueFlagList flags = valueFlagsOf(deployCommandSpec());
  return flags;
}

// Everything the stages need, resolved from the words and the manifest
// before anything is packed or sent.
struct deployPlan {
  std::string dir;
  std::string manifestPath;
  std::string name;
  std::string appID;
  std::string framework;
  std::string target;
  std::string buildMode;  // "local" or "remote"
  bool wait = false;
  bool prod = false;
  bool json = false;
  // Set only when the flags or the manifest supply a stack; the build body then carries it.
  std::optional<JSON> stack;
};

Result<deployPlan> resolveDeploy(Args args) {
  deployPlan plan;
  // The directory is the first positional word, skipping the values of the help record's value
  // flags.
  plan.dir = firstDeployPositional(args);
  if (plan.dir.empty()) return Error(kDeployUsageError);
  ORV_ASSIGN_OR_RETURN(deployManifest manifest, readDeployManifest(plan.dir));
  plan.manifestPath = manifest.relativeName;
  const JSON* object = manifest.object ? &*manifest.object : nullptr;
  const JSON* app = deployManifestObject(object, "app");
  // The flag wins, then the manifest's top-level "name", then "app.name", then the directory's
  // last segment. For example, "deploy apps/notes" with no name anywhere is named "notes".
  plan.name = firstNonEmpty({flagValue(args, "--name"), deployManifestString(object, "name"),
                             deployManifestString(app, "name"), deployDefaultName(plan.dir)});
  // The app id may stay empty, in which case the build body leaves `app_id` out.
  plan.appID =
      firstNonEmpty({flagValue(args, "--app-id"), deployManifestString(object, "app_id"),
                     deployManifestString(app, "id"), deployManifestString(app, "app_id")});
  plan.framework = firstNonEmpty(
      {flagValue(args, "--framework"), deployManifestString(object, "framework"), "nextjs"});
  plan.target = firstNonEmpty(
      {flagValue(args, "--target"), deployManifestString(object, "target"), "cloudflare"});
  plan.wait = hasFlag(args, "--wait");
  plan.prod = hasFlag(args, "--prod");
  plan.json = hasFlag(args, "--json");
  // Lowercased, so "LOCAL" is accepted. When neither the flag nor the manifest gives a mode,
  // --wait selects local and its absence selects remote.
  plan.buildMode = toLowerAscii(
      firstNonEmpty({flagValue(args, "--build"), deployManifestString(object, "build")}));
  if (plan.buildMode.empty()) plan.buildMode = plan.wait ? "local" : "remote";
  // An unknown mode fails before anything is packed or sent.
  if (plan.buildMode != "local" && plan.buildMode != "remote") {
    return Error("--build must be local or remote");
  }
  ORV_ASSIGN_OR_RETURN(plan.stack,
                       deployStackFromArgs(args, deployManifestObject(object, "stack")));
  return plan;
}

// Cancellation is checked here between stages; a stage already under way stops on its own.
Status stopIfInterrupted(Context& ctx) {
  if (!ctx.interrupts.cancellation().cancelled()) return okStatus();
  return Error(std::string(kDeployInterrupted));
}

// Members are written in sorted key order, and `mode` is always "opennext_ssr". The metadata
// records the build mode, the manifest path and the archive's file count and size.
Result<std::string> deployBuildBody(const deployPlan& plan, std::string_view sourceID,
                                    const appdeploy::archiveSummary& archive) {
  JSONWriter w;
  w.beginObject();
  w.memberOmitEmpty("app_id", plan.appID);
  w.member("framework", plan.framework);
  w.key("metadata").beginObject();
  w.member("build_strategy", plan.buildMode);
  w.member("created_by", "orvanta deploy");
  w.member("manifest_path", plan.manifestPath);
  w.memberInteger("source_files", archive.Files);
  w.memberInteger("source_size_bytes", archive.SizeBytes);
  w.endObject();
  w.member("mode", "opennext_ssr");
  w.member("name", plan.name);
  w.member("source_id", sourceID);
  if (plan.stack) w.member("stack", *plan.stack);
  w.member("target", plan.target);
  w.endObject();
  return w.finish();
}

// The source: packed, given an upload session, uploaded and validated.
// Answers the source id.
Result<std::string> deploySource(Context& ctx, const deployPlan& plan,
                                 const appdeploy::archiveSummary& archive, deployTimings& timings) {
  // Each stage's timer starts here, and `done()` closes it; the same variable is reassigned for
  // the next stage.
  deployTimingStage stage = timings.start("create_upload_session");
  ORV_ASSIGN_OR_RETURN(deployUploadResponse session,
                       createDeploySource(ctx, plan.name, plan.appID, archive));
  stage.done();

  stage = timings.start("upload_source");
  ORV_TRY(uploadArchive(ctx, session.data.upload, archive.Path));
  stage.done();

  // The source id comes from the session reply, not from the upload.
  const std::string& sourceID = session.data.source.id;
  if (sourceID.empty()) return Error("source upload response did not include source id");
  if (plan.wait) {
    printDeployProgress(ctx, "source uploaded source=" + sourceID +
                                 " files=" + std::to_string(archive.Files) +
                                 " bytes=" + std::to_string(archive.SizeBytes));
  }

  stage = timings.start("validate_source");
  // Marks the upload complete so the platform validates it; only failure of this call matters, and
  // its reply is not kept.
  ORV_TRY(request(ctx, "POST", "/v1/app-sources/" + escapePathSegment(sourceID) + "/complete"));
  stage.done();
  if (plan.wait) printDeployProgress(ctx, "source validated source=" + sourceID);
  return sourceID;
}

// With --wait: the local build when the mode asks for it, then the release.
// Answers the last reply.
Result<std::string> deployRelease(Context& ctx, const deployPlan& plan,
                                  const std::string& buildReply,
                                  const appdeploy::archiveSummary& archive,
                                  const deployOptions& options, deployTimings& timings) {
  // In remote mode a reply without ids only skips the progress line. Local mode below needs them.
  Result<deployBuildIDs> ids = buildAndAppID(buildReply);
  if (ids) {
    printDeployProgress(ctx, "build queued app=" + ids->appID + " build=" + ids->buildID);
  }
  if (plan.buildMode == "local") {
    // A build the platform cannot deploy afterwards is not built at all.
    if (!ids) return ids.error();
    deployTimingStage stage = timings.start("local_build_total");
    // `localBuild` comes from the options and may be empty when the caller supplies none.
    if (!options.localBuild) return Error("local build is not available");
    ORV_TRY(options.localBuild(ctx, buildReply, archive.Path, plan.dir));
    stage.done();
  }
  deployTimingStage stage = timings.start("deploy_release");
  ORV_ASSIGN_OR_RETURN(
      std::string last,
      waitForBuildAndDeploy(ctx, buildReply, plan.prod, plan.stack, plan.buildMode == "remote"));
  stage.done();
  return last;
}

Status deployStages(Context& ctx, Args args, const deployOptions& options, deployTimings& timings) {
  ORV_ASSIGN_OR_RETURN(deployPlan plan, resolveDeploy(args));

  deployTimingStage stage = timings.start("package_source");
  ORV_ASSIGN_OR_RETURN(appdeploy::archiveSummary archive,
                       appdeploy::createSourceArchive(plan.dir, temporaryDirectory(ctx.env),
                                                      ctx.interrupts.cancellation()));
  // The archive is removed when the command ends, on every path.
  const TemporaryFile archiveFile(archive.Path);
  stage.done("files=" + std::to_string(archive.Files) +
             " bytes=" + std::to_string(archive.SizeBytes));

  ORV_TRY(stopIfInterrupted(ctx));
  ORV_ASSIGN_OR_RETURN(std::string sourceID, deploySource(ctx, plan, archive, timings));
  ORV_TRY(stopIfInterrupted(ctx));

  stage = timings.start("create_build");
  ORV_ASSIGN_OR_RETURN(std::string body, deployBuildBody(plan, sourceID, archive));
  ORV_ASSIGN_OR_RETURN(std::string buildReply,
                       request(ctx, "POST", "/v1/app-builds", std::move(body)));
  stage.done();

  // Without --wait the build reply is what gets printed, and it is reported as "queued" instead of
  // "deployed".
  std::string last = buildReply;
  if (plan.wait) {
    ORV_ASSIGN_OR_RETURN(last, deployRelease(ctx, plan, buildReply, archive, options, timings));
  }
  if (plan.json) {
    printJSON(ctx.console, last);
  } else {
    printDeployCreated(ctx.console, last, plan.wait ? "deployed" : "queued");
  }
  return okStatus();
}

}  // namespace

deployOptions defaultDeployOptions() { return deployOptions{runLocalAppBuild}; }

Status deploy(Context& ctx, Args args) {
  return deployWithOptions(ctx, args, defaultDeployOptions());
}

Status deployWithOptions(Context& ctx, Args args, const deployOptions& options) {
  // No words at all prints the deploy help and succeeds.
  if (args.empty()) return printRecordHelp(ctx.console, deployCommandSpec(), false);
  // A signal stops the stage under way (its children killed, its files
  // removed, a local build marked failed) and ends the command with an error.
  auto watch = ctx.interrupts.watch();
  deployTimings timings(ctx);
  Status result = deployStages(ctx, args, options, timings);
  // A stage cut off by the signal fails with its own text ("request
  // cancelled", say); the command's error says what happened instead.
  if (!result && ctx.interrupts.cancellation().cancelled() &&
      !std::string_view(result.error().message()).ends_with("interrupted")) {
    result = Error(std::string(kDeployInterrupted));
  }
  // Timings print on failure as well as success.
  timings.print();
  return result;
}

bool deployTakesValueFlag(std::string_view word) { return isValueFlag(word, deployValueFlags()); }

std::string firstDeployPositional(Args words) { return positionalWord(words, deployValueFlags()); }

// Example: "apps/notes" becomes an absolute path ending in "/apps/notes", which gives "notes".
std::string deployDefaultName(const std::string& dir) {
  // A current directory that cannot be read leaves the path as given.
  const Result<std::string> absolute = absolutePath(dir);
  const std::string cleaned = absolute ? *absolute : cleanPath(dir);
  // The root has nothing after its only slash, so it is answered as "/" and not as an empty name.
  if (cleaned == "/") return cleaned;
  std::size_t slash = cleaned.find_last_of('/');
  return slash == std::string::npos ? cleaned : cleaned.substr(slash + 1);
}

}  // namespace orvanta::cli
