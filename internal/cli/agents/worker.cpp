/*
 * Implements the worker and worker-offers command groups and the flag helpers they use. worker
 * start reads its words into a plan and registers the machine with a POST. It then publishes one
 * offer under the returned worker id and prints a report. Finally it hands the worker, the offer
 * and the run config to runWorkerLoop until cancellation. Both groups are static dispatch tables
 * built on first use, and they share the offers-listing and invoke handlers. The numeric flag
 * helpers accept only a whole decimal text and fall back to a default otherwise.
 */
#include "internal/cli/agents/worker.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/support/build_settings.h"
#include "internal/support/signals.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

// Shared by the usage strings of worker invoke and worker-offers invoke.
constexpr const char* invokeOptions =
    "<offer-id> --input '{...}' [--no-wait] [--timeout 120s] [--json]";

// Everything `worker start` takes from its words.
struct workerStartPlan {
  workerRunConfig Run;
  std::string Name;
  std::string PublicID;
  std::string Model;
  // One by default; parseIntCLIFlag also yields one for a missing, non-positive or unparsable
  // value.
  std::int64_t MaxConcurrency = 1;
  // Always per second; a per-minute flag is converted by offerPrice.
  double CreditsPerSecond = 0;
  std::string Visibility;
  bool JSON = false;
};

std::string trimmedFlag(Args args, std::string_view flag) {
  return trimSpace(flagValue(args, flag));
}

// A positive per-second value wins. Otherwise a positive per-minute value is divided by 60, so 3
// per minute becomes 0.05 per second. With neither flag, the result is 0.
double offerPrice(Args args) {
  double perSecond = parseFloatCLIFlag(args, "--credits-per-second", 0);
  if (perSecond > 0) return perSecond;
  double perMinute = parseFloatCLIFlag(args, "--credits-per-minute", 0);
  return perMinute > 0 ? perMinute / 60 : perSecond;
}

// Defaults are filled in before validation. The kind becomes openai_chat and the name
// local-worker. For openai_chat, the model and the endpoint are also derived, the endpoint from
// the build's local model URL. Command workers then need --command, and every other kind needs a
// non-empty endpoint.
Result<workerStartPlan> readStartPlan(Args args) {
  workerStartPlan plan;
  workerRunConfig& run = plan.Run;
  run.Kind = trimmedFlag(args, "--kind");
  if (run.Kind.empty()) run.Kind = "openai_chat";
  plan.Name = trimmedFlag(args, "--name");
  if (plan.Name.empty()) plan.Name = "local-worker";
  plan.PublicID = trimmedFlag(args, "--public-id");
  plan.Model = trimmedFlag(args, "--model");
  if (plan.Model.empty() && run.Kind == "openai_chat") {
    // A non-blank --public-id wins; otherwise a name of "My Box" gives the model local/my-box.
    plan.Model = firstNonEmptyCLIString({plan.PublicID, "local/" + workerSlug(plan.Name)});
  }
  run.Endpoint = trimmedFlag(args, "--endpoint");
  if (run.Endpoint.empty() && run.Kind == "openai_chat") run.Endpoint = build::localModelURL;
  run.Command = trimmedFlag(args, "--command");
  run.UpstreamModel = trimmedFlag(args, "--upstream-model");
  run.Interval = parseDurationFlag(args, "--interval", std::chrono::seconds(2));
  plan.MaxConcurrency = parseIntCLIFlag(args, "--max-concurrency", 1);
  plan.CreditsPerSecond = offerPrice(args);
  // Offers are private unless --public is given.
  plan.Visibility = hasFlag(args, "--public") ? "public" : "private";
  plan.JSON = hasFlag(args, "--json");

  if (run.Kind == "command") {
    if (run.Command.empty()) return Error("--command is required for command workers");
  } else if (run.Endpoint.empty()) {
    return Error("--endpoint is required for " + run.Kind + " workers");
  }
  return plan;
}

// Keys are written in alphabetical order; the worker announces itself online and accepting jobs,
// with the build version.
Result<std::string> registerBody(const workerStartPlan& plan) {
  JSONWriter w;
  w.beginObject()
      .member("accepting_jobs", true)
      .memberInteger("max_concurrency", plan.MaxConcurrency)
      .member("name", plan.Name)
      .member("status", "online")
      .member("version", build::version)
      .endObject();
  return w.finish();
}

// Command and endpoint are sent whatever the kind, even when empty. public_id falls back to the
// model, which stays empty for non-openai_chat kinds given no --model.
Result<std::string> offerBody(const workerStartPlan& plan) {
  JSONWriter w;
  w.beginObject()
      .member("accepting_jobs", true)
      .member("command", plan.Run.Command)
      .member("endpoint", plan.Run.Endpoint)
      .member("kind", plan.Run.Kind)
      .memberInteger("max_concurrency", plan.MaxConcurrency)
      .member("model", plan.Model)
      .member("name", plan.Name)
      .key("pricing")
      .beginObject()
      .memberNumber("credits_per_second", plan.CreditsPerSecond)
      .member("unit", "compute_second")
      .endObject()
      .member("public_id", plan.PublicID.empty() ? plan.Model : plan.PublicID)
      .member("visibility", plan.Visibility)
      .endObject();
  return w.finish();
}

struct startedWorker {
  workerStartPlan Plan;
  cliWorker Worker;
  cliWorkerOffer Offer;
};

// Flags, checks, registration, the offer and the report: everything before the loop.
Result<startedWorker> registerAndPublish(Context& ctx, Args args) {
  startedWorker started;
  // The plan is validated before any request, so a bad flag sends nothing to the platform.
  ORV_ASSIGN_OR_RETURN(started.Plan, readStartPlan(args));
  ORV_ASSIGN_OR_RETURN(std::string registration, registerBody(started.Plan));
  ORV_ASSIGN_OR_RETURN(std::string registered,
                       request(ctx, "POST", "/v1/workers/register", registration));
  ORV_TRY(decodeCLIData(registered, started.Worker));
  ORV_ASSIGN_OR_RETURN(std::string body, offerBody(started.Plan));
  // The offer is posted under the worker id decoded from the registration reply, escaped for use
  // as a path segment.
  std::string offersPath = "/v1/workers/" + escapePathSegment(started.Worker.ID) + "/offers";
  ORV_ASSIGN_OR_RETURN(std::string published, request(ctx, "POST", offersPath, body));
  ORV_TRY(decodeCLIData(published, started.Offer));
  // The report is printed only after both requests succeed; any earlier failure returns before the
  // loop could start.
  ORV_TRY(printWorkerStartReport(ctx.console, started.Worker, started.Offer, started.Plan.JSON));
  return started;
}

// Built once on the first call and reused by dispatch and by the catalog spec.
const commandGroup& workerGroup() {
  static const commandGroup group{
      .header = groupHeader({"worker"}, "Share local compute as Orvanta worker offers.",
                            "orvanta worker <start|offers|invoke|list>", "workers"),
      .verbs =
          {
              {"start", workerStart,
               [] {
                 return makeCommandSpec(
                     {"worker", "start"}, "Register this machine and poll for jobs.",
                     std::string(
                         "orvanta worker start --name local-llama --public --model local/llama "
                         "--endpoint ") +
                         build::localModelURL +
                         " --credits-per-second 0.05 [--upstream-model llama3.1]");
               }},
              {"offers", workerOffers,
               [] {
                 return makeCommandSpec(
                     {"worker", "offers"}, "List visible worker offers.",
                     "orvanta worker offers [--kind openai_chat] [--visibility public] [--json]");
               }},
              {"invoke", workerOfferInvoke,
               [] {
                 return makeCommandSpec({"worker", "invoke"}, "Invoke a visible worker offer.",
                                        std::string("orvanta worker invoke ") + invokeOptions);
               }},
              {"list", workerList,
               [] {
                 return makeCommandSpec({"worker", "list"}, "List your registered workers.",
                                        "orvanta worker list [--json]");
               }},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

// Here invoke uses the full spec carrying the tool id and flag records, while the worker group's
// invoke has a plain spec.
const commandGroup& workerOffersTable() {
  static const commandGroup group{
      .header = groupHeader({"worker-offers"}, "Discover and invoke shared local compute offers.",
                            "orvanta worker-offers <list|invoke>", "workers"),
      .verbs =
          {
              {"list", workerOffers,
               [] {
                 return makeCommandSpec({"worker-offers", "list"}, "List visible worker offers.",
                                        "orvanta worker-offers list [--kind openai_chat] "
                                        "[--visibility public] [--json]");
               }},
              {"invoke", workerOfferInvoke, workerOffersInvokeCommandSpec},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

// A whole decimal text, with the optional sign the number parsers take.
template <class T>
std::optional<T> parseWhole(std::string_view text) {
  // A leading plus is dropped because from_chars rejects it, unless a minus follows, so "+-5"
  // stays unparsable. A lone "+" is also left as is and fails.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12x", "2.5" read as an integer, or an empty text all give
  // nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Status worker(Context& ctx, Args args) { return dispatchGroup(ctx, workerGroup(), args); }

Status workerOffersGroup(Context& ctx, Args args) {
  return dispatchGroup(ctx, workerOffersTable(), args);
}

commandSpec workerCommandSpec() { return groupCommandSpec(workerGroup()); }

commandSpec workerOffersCommandSpec() { return groupCommandSpec(workerOffersTable()); }

commandSpec workerOffersInvokeCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"worker-offers", "invoke"}, "Invoke a public or owned worker offer.",
                      std::string("orvanta worker-offers invoke ") + invokeOptions);
  spec.ToolID = "worker.offers.invoke";
  spec.Flags = {
      {"--input", "json", "Invocation input object."},
      {"--no-wait", "", "Queue the job and return immediately."},
      {"--timeout", "duration", "Maximum wait time, for example 120s."},
      rawJSONFlag(),
  };
  spec.Examples = {R"(orvanta worker-offers invoke offer_123 --input '{"prompt":"hello"}')"};
  return spec;
}

// Uses the process interrupts as its cancellation; workerStartUntil runs the same path with a
// caller-supplied stop and no signal watch.
Status workerStart(Context& ctx, Args args) {
  ORV_ASSIGN_OR_RETURN(startedWorker started, registerAndPublish(ctx, args));
  // Every signal is absorbed until the loop has returned.
  auto watch = ctx.interrupts.watch(laterSignals::absorb);
  runWorkerLoop(ctx, ctx.interrupts.cancellation(), started.Worker, started.Offer,
                started.Plan.Run);
  return okStatus();
}

Status workerStartUntil(Context& ctx, Args args, const Cancellation& stop) {
  ORV_ASSIGN_OR_RETURN(startedWorker started, registerAndPublish(ctx, args));
  runWorkerLoop(ctx, stop, started.Worker, started.Offer, started.Plan.Run);
  return okStatus();
}

// An unset, blank, unparsable, zero or negative value gives the ten-minute fallback.
Duration workerTaskTimeout(const Environment& env) {
  constexpr Duration fallback = std::chrono::minutes(10);
  std::string text = trimSpace(env.get("TARVEL_WORKER_TASK_TIMEOUT"));
  if (text.empty()) return fallback;
  auto parsed = parseDuration(text);
  if (!parsed || parsed->count() <= 0) return fallback;
  return *parsed;
}

// Lowercases and trims the name, then maps each slash to a hyphen. It keeps a-z, 0-9, dot,
// underscore and hyphen, and collapses each run of other characters into one hyphen. Leading and
// trailing hyphens are stripped, and if nothing is left the result is "worker". For example, "
// Llama 3/8B! " gives "llama-3-8b".
std::string workerSlug(std::string_view name) {
  std::string lowered = toLowerAscii(trimSpace(name));
  std::string slug;
  bool inRun = false;  // within a run of characters a slug does not hold
  for (char c : lowered) {
    if (c == '/') c = '-';
    bool kept =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (kept) {
      slug += c;
    } else if (!inRun) {
      slug += '-';
    }
    inRun = !kept;
  }
  std::size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "worker";
  std::size_t last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

// Only positive whole values count; zero, negatives and text like "2.5" give the fallback.
std::int64_t parseIntCLIFlag(Args words, std::string_view flag, std::int64_t fallback) {
  auto parsed = parseWhole<std::int64_t>(trimSpace(flagValue(words, flag)));
  return parsed && *parsed > 0 ? *parsed : fallback;
}

// Accepts any finite non-negative number, zero included; "inf", "nan" and negative values give the
// fallback.
double parseFloatCLIFlag(Args words, std::string_view flag, double fallback) {
  auto parsed = parseWhole<double>(trimSpace(flagValue(words, flag)));
  return parsed && std::isfinite(*parsed) && *parsed >= 0 ? *parsed : fallback;
}

// Returns the first value that is non-blank after trimming, in its trimmed form, or an empty
// string when all are blank.
std::string firstNonEmptyCLIString(std::initializer_list<std::string_view> values) {
  for (std::string_view value : values) {
    std::string trimmed = trimSpace(value);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

}  // namespace orvanta::cli
