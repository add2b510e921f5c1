// The worker family: `worker start` shares this machine's compute as a
// priced offer and runs the jobs it leases (against a local HTTP endpoint or
// a shell command); the other words list and invoke offers and list workers.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "internal/cli/agents/worker_output.h"
#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/cancellation.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// The command words "worker" and "worker-offers".
Status worker(Context& ctx, Args args);
Status workerOffersGroup(Context& ctx, Args args);
commandSpec workerCommandSpec();
commandSpec workerOffersCommandSpec();
// The record of "worker-offers invoke"; its flags are also the invoke scan's.
commandSpec workerOffersInvokeCommandSpec();

// ---- worker start and its loop ----

struct workerRunConfig {
  std::string Kind;
  std::string Endpoint;
  std::string Command;
  std::string UpstreamModel;
  Duration Interval{0};
};

// Registers, publishes the offer, reports, then runs the loop until an
// interrupt or terminate signal; ends without an error once offline.
Status workerStart(Context& ctx, Args args);
// The same with the loop ended by the switch of `stop` instead of by a
// signal.
Status workerStartUntil(Context& ctx, Args args, const Cancellation& stop);

// Heartbeat, lease, at most one job, wait for the next tick; until the
// switch of `stop` is thrown, then the "offline" heartbeat. Never fails.
void runWorkerLoop(Context& ctx, const Cancellation& stop, const cliWorker& worker,
                   const cliWorkerOffer& offer, const workerRunConfig& config);

Status sendWorkerHeartbeat(Context& ctx, std::string_view workerID, std::string_view status);

// A lease reply: no job (an empty reply), a job, or a job that did not
// decode, with its error and the ids that could still be read from it.
struct workerLease {
  std::optional<cliWorkerJob> Job;
  std::optional<Error> Undecodable;
  std::string UndecodedJobID;
  std::string UndecodedLeaseID;
};
Result<workerLease> leaseCLIWorkerJob(Context& ctx, std::string_view workerID,
                                      std::string_view kind);

// Runs the job's task, given up once the switch of `cancel` is thrown, and
// reports it complete or failed with its usage.
Status executeCLIWorkerJob(Context& ctx, const Cancellation& cancel, const cliWorkerJob& job,
                           const cliWorkerOffer& offer, const workerRunConfig& config);

// What bounds one task: the loop's cancellation and the task's deadline.
struct workerTaskBounds {
  const Cancellation& Cancel;
  Duration Timeout{0};
};

// The output of a task (null when the endpoint or command answered null),
// and where the usage object lies inside it when the output holds one: the
// usage is part of the output, not a copy of it.
struct workerTaskResult {
  JSON Output;
  std::optional<JSON::json_pointer> UsageAt;
};

Result<workerTaskResult> runCLIWorkerTask(Context& ctx, const workerTaskBounds& bounds,
                                          const cliWorkerJob& job, const workerRunConfig& config);

// POSTs the payload to a local endpoint without platform credentials; the
// reply object, an object {"body": text} for a reply that is not one, or
// null for the JSON literal null.
Result<JSON> postLocalJSON(Context& ctx, const workerTaskBounds& bounds, std::string_view endpoint,
                           const JSON& payload);

// Runs `sh -c command` with the input as JSON on its standard input.
Result<workerTaskResult> runWorkerCommand(Context& ctx, const workerTaskBounds& bounds,
                                          const std::string& command, const JSON& input);

// TARVEL_WORKER_TASK_TIMEOUT when it is a duration greater than zero, else 10 minutes.
Duration workerTaskTimeout(const Environment& env);
// "My GPU/Box #1" -> "my-gpu-box-1"; "worker" when nothing is left.
std::string workerSlug(std::string_view name);
// The flag's trimmed value as a whole number greater than zero, else the fallback.
std::int64_t parseIntCLIFlag(Args words, std::string_view flag, std::int64_t fallback);
// The flag's trimmed value as a finite number not below zero, else the fallback.
double parseFloatCLIFlag(Args words, std::string_view flag, double fallback);
std::string firstNonEmptyCLIString(std::initializer_list<std::string_view> values);

// The bounds of what a task brings in from outside.
inline constexpr std::size_t workerMaxReplyBytes = 52428800;  // 50 MiB
inline constexpr std::size_t workerMaxStderrBytes = 65536;    // 64 KiB

// ---- offers ----

Status workerOffers(Context& ctx, Args args);
Status workerOfferInvoke(Context& ctx, Args args);
Status workerList(Context& ctx, Args args);

std::string workerOfferFirstPositionalArg(Args words);
bool workerOfferInvokeTakesValueFlag(std::string_view word);
// Seconds of "--timeout" (a number or a duration greater than zero); 0: none.
double workerInvokeTimeoutSeconds(Args words);

}  // namespace orvanta::cli
