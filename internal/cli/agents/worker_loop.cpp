// The loop of `worker start`: heartbeats, leases and one job at a time,
// each reported complete or failed with the run time that pays for it.
#include <chrono>
#include <exception>

#include "internal/cli/agents/worker.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/support/build_settings.h"
#include "internal/support/cancellation.h"
#include "internal/support/clock.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

// What the interrupt does to one of the loop's POSTs.
enum class loopPost {
  polling,     // a lease or an "online" heartbeat: cut off, or not sent at all
  lastReport,  // a job's outcome or the "offline" heartbeat: sent all the same
};

// The loop's own POSTs. Each gets a fresh idempotency key even when
// TARVEL_IDEMPOTENCY_KEY fixes one for the process: a platform honouring one
// fixed key would answer every lease with the reply to the first. Once the
// worker is interrupted it leases nothing more; what it still owes (the
// failure of the job the signal cut off, the "offline" heartbeat) goes out
// as its last reports.
Result<std::string> postLoopRequest(Context& ctx, const std::string& path, std::string body,
                                    loopPost kind) {
  const Environment withoutFixedKey;
  HeaderMap headers{{"Content-Type", "application/json"},
                    {"Idempotency-Key", cliIdempotencyKey(withoutFixedKey, ctx.clock, path, body)}};
  if (kind == loopPost::lastReport && ctx.interrupts.cancellation().cancelled()) {
    return requestAfterInterrupt(ctx, "POST", path, std::move(body), std::move(headers));
  }
  std::string idempotencyInput = body;
  return requestWithReader(ctx, "POST", path, bodyFromBytes(std::move(body)), headers,
                           idempotencyInput);
}

std::string workerPath(std::string_view workerID, std::string_view rest) {
  return "/v1/workers/" + escapePathSegment(workerID) + std::string(rest);
}

std::string jobPath(std::string_view jobID, std::string_view rest) {
  return "/v1/worker-jobs/" + escapePathSegment(jobID) + std::string(rest);
}

// The usage object of a job, with what the platform prices it by.
void addRuntime(JSON& usage, Duration elapsed) {
  if (!usage.is_object()) usage = JSON::object();
  usage["runtime_seconds"] = std::chrono::duration<double>(elapsed).count();
  usage["pricing_unit"] = "compute_second";
}

Status postJobFail(Context& ctx, std::string_view jobID, std::string_view leaseID,
                   std::string_view message, const JSON& usage) {
  JSONWriter w;
  w.beginObject().member("error", message).member("lease_id", leaseID).key("usage").value(usage);
  w.endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  ORV_TRY(postLoopRequest(ctx, jobPath(jobID, "/fail"), std::move(body), loopPost::lastReport));
  return okStatus();
}

Status postJobComplete(Context& ctx, const cliWorkerJob& job, const JSON& output,
                       const JSON& usage) {
  JSONWriter w;
  w.beginObject().member("lease_id", job.LeaseID).key("output").value(output);
  w.key("usage").value(usage).endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  ORV_TRY(
      postLoopRequest(ctx, jobPath(job.ID, "/complete"), std::move(body), loopPost::lastReport));
  return okStatus();
}

// The task, with anything it throws turned into its error.
Result<workerTaskResult> guardedTask(Context& ctx, const workerTaskBounds& bounds,
                                     const cliWorkerJob& job, const workerRunConfig& config) {
  try {
    return runCLIWorkerTask(ctx, bounds, job, config);
  } catch (const std::exception& e) {
    return Error(std::string("internal error: ") + e.what());
  } catch (...) {
    return Error("internal error");
  }
}

// The text of a member that should hold one, or empty.
std::string textMember(const JSON& object, std::string_view name) {
  std::string text;
  ObjectReader(object).text(name, text);
  return text;
}

workerLease undecodableLease(std::string_view reply, const Error& error) {
  workerLease lease;
  lease.Undecodable = Error::wrap("cannot decode the leased job", error);
  if (auto data = decodeData<JSON>(reply); data && data->is_object()) {
    lease.UndecodedJobID = textMember(*data, "id");
    lease.UndecodedLeaseID = textMember(*data, "lease_id");
  }
  return lease;
}

// A leased job that did not decode is failed back when it has an id;
// otherwise the platform would hand it out again and again.
void failUndecodedJob(Context& ctx, const workerLease& lease) {
  std::string message = lease.Undecodable->message();
  if (!lease.UndecodedJobID.empty()) {
    JSON usage;
    addRuntime(usage, Duration(0));
    Status sent = postJobFail(ctx, lease.UndecodedJobID, lease.UndecodedLeaseID, message, usage);
    if (!sent) message += "; fail callback failed: " + sent.error().message();
  }
  ctx.err("lease failed: " + message + "\n");
}

enum class afterPoll { waitForTick, pollAgain };

// Whatever happens to one job, the loop goes on with the next.
afterPoll runJob(Context& ctx, const Cancellation& stop, const cliWorkerJob& job,
                 const cliWorkerOffer& offer, const workerRunConfig& config) {
  std::string failure;
  try {
    Status done = executeCLIWorkerJob(ctx, stop, job, offer, config);
    if (!done) failure = done.error().message();
  } catch (const std::exception& e) {
    failure = std::string("internal error: ") + e.what();
  } catch (...) {
    failure = "internal error";
  }
  if (!failure.empty()) ctx.err("job " + job.ID + " failed: " + failure + "\n");
  return afterPoll::pollAgain;
}

afterPoll pollOnce(Context& ctx, const Cancellation& stop, const cliWorker& worker,
                   const cliWorkerOffer& offer, const workerRunConfig& config) {
  (void)sendWorkerHeartbeat(ctx, worker.ID, "online");
  std::string kind = firstNonEmptyCLIString({offer.Kind, config.Kind});
  auto lease = leaseCLIWorkerJob(ctx, worker.ID, kind);
  if (!lease) {
    // A lease the interrupt cut off failed nowhere: the worker is stopping.
    if (!stop.cancelled()) ctx.err("lease failed: " + lease.error().message() + "\n");
    return afterPoll::waitForTick;
  }
  if (lease->Undecodable) {
    failUndecodedJob(ctx, *lease);
    return afterPoll::waitForTick;
  }
  if (!lease->Job) return afterPoll::waitForTick;
  return runJob(ctx, stop, *lease->Job, offer, config);
}

afterPoll guardedPoll(Context& ctx, const Cancellation& stop, const cliWorker& worker,
                      const cliWorkerOffer& offer, const workerRunConfig& config) {
  try {
    return pollOnce(ctx, stop, worker, offer, config);
  } catch (const std::exception& e) {
    ctx.err(std::string("lease failed: internal error: ") + e.what() + "\n");
  } catch (...) {
    ctx.err("lease failed: internal error\n");
  }
  return afterPoll::waitForTick;
}

}  // namespace

void runWorkerLoop(Context& ctx, const Cancellation& stop, const cliWorker& worker,
                   const cliWorkerOffer& offer, const workerRunConfig& config) {
  Ticker ticker(ctx.clock, config.Interval);
  while (!stop.cancelled()) {
    if (guardedPoll(ctx, stop, worker, offer, config) == afterPoll::pollAgain) continue;
    if (!ticker.wait(stop.fd())) break;
  }
  (void)sendWorkerHeartbeat(ctx, worker.ID, "offline");
}

Status sendWorkerHeartbeat(Context& ctx, std::string_view workerID, std::string_view status) {
  JSONWriter w;
  w.beginObject()
      .member("accepting_jobs", status != "offline")
      .member("status", status)
      .member("version", build::version)
      .endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  loopPost kind = status == "offline" ? loopPost::lastReport : loopPost::polling;
  ORV_TRY(postLoopRequest(ctx, workerPath(workerID, "/heartbeat"), std::move(body), kind));
  return okStatus();
}

Result<workerLease> leaseCLIWorkerJob(Context& ctx, std::string_view workerID,
                                      std::string_view kind) {
  JSONWriter w;
  w.beginObject().key("kinds").beginArray().string(kind).endArray().endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  ORV_ASSIGN_OR_RETURN(std::string reply, postLoopRequest(ctx, workerPath(workerID, "/jobs/lease"),
                                                          std::move(body), loopPost::polling));
  if (trimSpace(reply).empty()) return workerLease{};
  auto job = decodeData<cliWorkerJob>(reply);
  if (!job) {
    // Without data there is no job to give back: a plain lease error.
    if (!decodeData<JSON>(reply)) return job.error();
    return undecodableLease(reply, job.error());
  }
  if (job->ID.empty()) return Error("the leased job has no id");
  workerLease lease;
  lease.Job = std::move(*job);
  return lease;
}

Status executeCLIWorkerJob(Context& ctx, const Cancellation& cancel, const cliWorkerJob& job,
                           const cliWorkerOffer&, const workerRunConfig& config) {
  const workerTaskBounds bounds{cancel, workerTaskTimeout(ctx.env)};
  const Clock::TimePoint started = ctx.clock.now();
  Result<workerTaskResult> task = guardedTask(ctx, bounds, job, config);
  const Duration elapsed = std::chrono::duration_cast<Duration>(ctx.clock.now() - started);
  if (!task) {
    JSON usage;
    addRuntime(usage, elapsed);
    Status sent = postJobFail(ctx, job.ID, job.LeaseID, task.error().message(), usage);
    if (!sent) {
      return Error(task.error().message() + "; fail callback failed: " + sent.error().message());
    }
    return task.error();
  }
  JSON fresh;
  JSON& usage = task->UsageAt ? task->Output[*task->UsageAt] : fresh;
  addRuntime(usage, elapsed);
  return postJobComplete(ctx, job, task->Output, usage);
}

}  // namespace orvanta::cli
