// Following a build to its preview deployment and the production release.
#include <chrono>

#include "internal/cli/apps/deploy.h"
#include "internal/cli/apps/deploy_output.h"
#include "internal/cli/apps/project_manifest.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/support/clock.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

// Each wait: a poll at once, then every 2 seconds, for at most 30 minutes,
// and no poll at or after the deadline.
constexpr pollSchedule kDeployPolling{30min, 2s, true, true};

// The nested object that carries only an "id", used for both the app and the build in a
// build-created reply.
struct deployRecordID {
  std::string id;
  static constexpr auto jsonFields() { return std::tuple{field("id", &deployRecordID::id)}; }
};

// The shape `buildAndAppID` decodes from a build-created reply: the ids sit at app.id and
// build.id, not at the top level.
struct deployCreatedData {
  deployRecordID app;
  deployRecordID build;
  static constexpr auto jsonFields() {
    return std::tuple{field("app", &deployCreatedData::app),
                      field("build", &deployCreatedData::build)};
  }
};

// A build or deployment status reply.
struct deployStatusData {
  std::string id;
  std::string status;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &deployStatusData::id),
                      field("status", &deployStatusData::status)};
  }
};

// One build log line. `sequence` orders lines, and `streamBuildLogs` uses it as the cursor for the
// next fetch.
struct deployLogEntry {
  std::int64_t sequence = 0;
  std::string stream;
  std::string message;
  static constexpr auto jsonFields() {
    return std::tuple{field("sequence", &deployLogEntry::sequence),
                      field("stream", &deployLogEntry::stream),
                      field("message", &deployLogEntry::message)};
  }
};

// One page of log lines. If it fails to decode, `streamBuildLogs` returns its cursor unchanged.
struct deployLogPage {
  std::vector<deployLogEntry> logs;
  static constexpr auto jsonFields() { return std::tuple{field("logs", &deployLogPage::logs)}; }
};

// A reply that does not decode reads as empty.
deployStatusData statusOf(std::string_view reply) {
  auto data = decodeData<deployStatusData>(reply);
  return data ? *data : deployStatusData{};
}

// Members are written in the order async, auth_required, build_id, environment, stack.
// auth_required appears only when the stack has a non-empty "auth" object, and the stack itself is
// sent whole when given.
Result<std::string> previewBody(std::string_view buildID, const std::optional<JSON>& stack) {
  JSONWriter w;
  w.beginObject();
  w.member("async", true);
  if (stack) {
    auto auth = stack->find("auth");
    if (auth != stack->end() && auth->is_object() && !auth->empty()) {
      w.member("auth_required", deployAuthRequiredForStack(*auth));
    }
  }
  w.member("build_id", buildID);
  w.member("environment", "preview");
  if (stack) w.member("stack", *stack);
  w.endObject();
  return w.finish();
}

// The body that promotes a deployment to the production channel. It is posted to the app's
// releases only after the deployment is active.
Result<std::string> releaseBody(std::string_view deploymentID) {
  JSONWriter w;
  w.beginObject();
  w.member("action", "promote");
  w.member("channel", "production");
  w.member("deployment_id", deploymentID);
  w.endObject();
  return w.finish();
}

// The last status of the build once it ended, polled on the context's clock.
Result<std::string> awaitBuild(Context& ctx, const deployBuildIDs& ids, bool streamLogs,
                               std::int64_t& sequence) {
  std::string printed;
  std::string ended;
  std::optional<Error> failure;
  // The closure reports its outcome through `failure` and `ended`. It returns done only after
  // setting one of them, so either a failure or a timeout explains any wait that ends without a
  // status.
  pollEnd end = pollUntil(ctx.clock, kDeployPolling, [&] {
    if (ctx.interrupts.cancellation().cancelled()) {
      failure = Error(std::string(kDeployInterrupted));
      return pollState::done;
    }
    // Logs are fetched before each status check. `sequence` is shared with the caller, so each
    // fetch resumes after the last line already printed.
    if (streamLogs) sequence = streamBuildLogs(ctx, ids.buildID, sequence);
    auto reply = request(ctx, "GET", "/v1/app-builds/" + escapePathSegment(ids.buildID));
    if (!reply) {
      failure = reply.error();
      return pollState::done;
    }
    std::string status = statusOf(*reply).status;
    // A status is printed only when it changes. An empty status from an undecodable reply is
    // neither printed nor terminal, so polling just continues.
    if (!status.empty() && status != printed) {
      printDeployProgress(ctx,
                          "build status=" + status + " app=" + ids.appID + " build=" + ids.buildID);
      printed = status;
    }
    // Only these three statuses end the wait. Any other value, including an empty one, polls
    // again.
    if (status == "succeeded" || status == "failed" || status == "canceled") {
      ended = status;
      return pollState::done;
    }
    return pollState::again;
  });
  // A failure is checked before the timeout, so a cancellation or request error is reported even
  // at the deadline.
  if (failure) return *failure;
  if (end == pollEnd::timedOut) {
    return Error("timed out waiting for build " + ids.buildID + "; recover with " +
                 deployRecoveryCommand("app_builds.get", ids.buildID) + " or " +
                 deployRecoveryCommand("app_builds.logs", ids.buildID))
        .withTimedOut();
  }
  return ended;
}

Result<std::string> deployPreview(Context& ctx, const deployBuildIDs& ids, bool promote,
                                  const std::optional<JSON>& stack) {
  ORV_ASSIGN_OR_RETURN(std::string body, previewBody(ids.buildID, stack));
  ORV_ASSIGN_OR_RETURN(std::string created,
                       request(ctx, "POST", "/v1/app-deployments", std::move(body)));
  // If the created reply has no id, nothing is printed here, and `waitForDeployment` then fails on
  // the same missing id.
  std::string createdID = statusOf(created).id;
  if (!createdID.empty()) {
    printDeployProgress(ctx, "deployment queued app=" + ids.appID + " build=" + ids.buildID +
                                 " deployment=" + createdID);
  }
  ORV_ASSIGN_OR_RETURN(std::string active, waitForDeployment(ctx, created));
  // Without promotion, the caller gets the raw reply for the active deployment.
  if (!promote) return active;
  // The id of the active deployment's reply, else the one it was created with.
  std::string deploymentID = statusOf(active).id;
  if (deploymentID.empty()) deploymentID = createdID;
  if (deploymentID.empty()) {
    return Error("deployment response did not include deployment id: " + trimSpace(active));
  }
  ORV_ASSIGN_OR_RETURN(std::string release, releaseBody(deploymentID));
  // The release reply is the final result of a promoted deploy.
  return request(ctx, "POST", "/v1/apps/" + escapePathSegment(ids.appID) + "/releases",
                 std::move(release));
}

}  // namespace

// Parsing first means malformed JSON returns the parser's error. Valid JSON that lacks either id
// gets the error below instead.
Result<deployBuildIDs> buildAndAppID(std::string_view reply) {
  auto parsed = parseJSON(reply);
  if (!parsed) return parsed.error();
  auto data = decodeData<deployCreatedData>(reply);
  deployBuildIDs ids;
  if (data) ids = {data->app.id, data->build.id};
  if (ids.appID.empty() || ids.buildID.empty()) {
    return Error("build response did not include app/build ids: " + trimSpace(reply));
  }
  return ids;
}

Result<std::string> waitForBuildAndDeploy(Context& ctx, std::string_view buildReply, bool promote,
                                          const std::optional<JSON>& stack, bool streamLogs) {
  ORV_ASSIGN_OR_RETURN(deployBuildIDs ids, buildAndAppID(buildReply));
  // The log cursor starts at 0, so the first fetch asks for lines after sequence 0.
  std::int64_t sequence = 0;
  ORV_ASSIGN_OR_RETURN(std::string status, awaitBuild(ctx, ids, streamLogs, sequence));
  // One more fetch after the build ends picks up lines written between the last poll and the end.
  if (streamLogs) sequence = streamBuildLogs(ctx, ids.buildID, sequence);
  // "failed" and "canceled" become an error that points at the build's logs. Only "succeeded" goes
  // on to deployment.
  if (status != "succeeded") {
    return Error("build " + ids.buildID + " ended with status " + status + "; inspect logs with " +
                 deployRecoveryCommand("app_builds.logs", ids.buildID));
  }
  return deployPreview(ctx, ids, promote, stack);
}

// Polls the deployment named in the created reply until it is active, failed or deleted. On
// success it returns the final status reply unchanged.
Result<std::string> waitForDeployment(Context& ctx, std::string_view createdReply) {
  const std::string id = statusOf(createdReply).id;
  if (id.empty()) {
    return Error("deployment response did not include deployment id: " + trimSpace(createdReply));
  }
  std::string printed;
  std::optional<Error> failure;
  std::optional<std::string> active;
  pollEnd end = pollUntil(ctx.clock, kDeployPolling, [&] {
    if (ctx.interrupts.cancellation().cancelled()) {
      failure = Error(std::string(kDeployInterrupted));
      return pollState::done;
    }
    auto reply = request(ctx, "GET", "/v1/app-deployments/" + escapePathSegment(id));
    if (!reply) {
      failure = reply.error();
      return pollState::done;
    }
    std::string status = statusOf(*reply).status;
    if (!status.empty() && status != printed) {
      printDeployProgress(ctx, "deployment status=" + status + " deployment=" + id);
      printed = status;
    }
    // The whole reply is kept so that `deployPreview` can read the deployment id from it.
    if (status == "active") {
      active = std::move(*reply);
      return pollState::done;
    }
    // "failed" and "deleted" end the wait as errors. Any other non-active status keeps polling.
    if (status == "failed" || status == "deleted") {
      failure = Error("deployment " + id + " ended with status " + status);
      return pollState::done;
    }
    return pollState::again;
  });
  if (failure) return *failure;
  if (end == pollEnd::timedOut) {
    return Error("timed out waiting for deployment " + id).withTimedOut();
  }
  return std::move(*active);
}

// Fetches up to 100 lines after `after` and prints them. If the request or the decode fails, it
// returns `after` unchanged, so the next poll retries the same window. For example, with after=5
// and entries 4, 6 and 7, entry 4 is skipped, 6 and 7 are printed, and 7 is returned.
std::int64_t streamBuildLogs(Context& ctx, std::string_view buildID, std::int64_t after) {
  std::string path = "/v1/app-builds/" + escapePathSegment(buildID) +
                     "/logs?after=" + std::to_string(after) + "&limit=100";
  auto reply = request(ctx, "GET", path);
  if (!reply) return after;
  auto page = decodeData<deployLogPage>(*reply);
  if (!page) return after;
  std::int64_t highest = after;
  for (const deployLogEntry& entry : page->logs) {
    // Comparing against the running highest also drops duplicate or out-of-order entries within
    // one page.
    if (entry.sequence <= highest) continue;
    std::string label = trimSpace(entry.stream);
    // A stream name that trims to nothing is shown as "log".
    if (label.empty()) label = "log";
    std::string message = trimSpace(entry.message);
    // Blank messages are not printed, but their sequence still advances the cursor.
    if (!message.empty()) printDeployProgress(ctx, "[" + label + "] " + message);
    highest = entry.sequence;
  }
  return highest;
}

// Builds a copyable tool command in backticks. A build id that passes `isPlainWord` with "-_.:" is
// put straight into single-quoted JSON; for example, "b_12" gives --input '{"build_id":"b_12"}'.
// Any other id is JSON-quoted and then shell-quoted as a whole.
std::string deployRecoveryCommand(std::string_view toolID, std::string_view buildID) {
  std::string input = isPlainWord(buildID, "-_.:")
                          ? "'{\"build_id\":\"" + std::string(buildID) + "\"}'"
                          : shellQuote("{\"build_id\":" + jsonQuote(buildID) + "}");
  return "`orvanta tool call " + std::string(toolID) + " --input " + input + " --json`";
}

}  // namespace orvanta::cli
