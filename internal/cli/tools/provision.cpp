/*
 * Implements the provision subcommands, which turn arguments into requests against the
 * provisioning endpoints and print the replies through the provisioning formatters. quote posts a
 * capability and input to the quotes endpoint. create posts a quote id to the jobs endpoint.
 * service chains both by reading data.id from the quote reply. resume posts a body for an existing
 * job, and jobs and job only read. create, service and resume can hand off to waitForJob, which
 * polls the job path until its status is neither queued nor running.
 */
#include "internal/cli/tools/provision.h"

#include <chrono>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/request_input.h"
#include "internal/cli/tools/provision_output.h"

namespace orvanta::cli {
namespace {

constexpr const char* quoteUsage =
    "orvanta provision quote <capability-id> --input '{...}' [--json]";
constexpr const char* createUsage =
    "orvanta provision create --quote <quote-id> --confirm [--wait] [--json]";
constexpr const char* serviceUsage =
    "orvanta provision service <capability-id> --input '{...}' --confirm [--wait] [--json]";
constexpr const char* resumeUsage =
    "orvanta provision resume <job-id> [--input '{...}'] [--accept-provider-tos] [--wait] "
    "[--json]";
constexpr const char* jobUsage = "orvanta provision job <job-id> [--json]";

// Adds the "usage: " prefix, so quoteUsage and the other constants hold only the command shape.
Error usage(const char* line) { return Error(std::string("usage: ") + line); }

// Base path of job requests; a job id is appended after a slash as given, with no escaping.
const std::string jobsPath = "/v1/provisioning/jobs";

// The "--input" of a quote: "{}" when empty, otherwise any valid JSON text.
Result<std::string> quoteInput(Args flags) {
  std::string input = flagValue(flags, "--input");
  // A non-empty value is only checked to be valid JSON, so an array or a number also passes and is
  // embedded verbatim in the quote body.
  if (input.empty()) return std::string("{}");
  if (!isValidJSON(input)) return Error("--input must be valid JSON");
  return input;
}

Result<std::string> requestQuote(Context& ctx, std::string_view capabilityID,
                                 std::string_view input) {
  return request(ctx, "POST", "/v1/provisioning/quotes",
                 provisioningQuoteBody(capabilityID, input));
}

// After a job was created: the wait, or the job reply itself.
Status finishJob(Context& ctx, const std::string& reply, Args flags) {
  // Without --wait the creation reply itself is printed. With --wait that reply is used only for
  // its job id, and the final poll reply is printed instead.
  if (!hasFlag(flags, "--wait")) {
    printProvisioningResponse(ctx.console, reply, hasFlag(flags, "--json"));
    return okStatus();
  }
  ORV_ASSIGN_OR_RETURN(std::string jobID, jobIDFromResponse(reply));
  return waitForJob(ctx, jobID, flags);
}

Status provisionQuote(Context& ctx, Args args) {
  if (args.empty()) return usage(quoteUsage);
  Args flags = args.subspan(1);
  ORV_ASSIGN_OR_RETURN(std::string input, quoteInput(flags));
  ORV_ASSIGN_OR_RETURN(std::string reply, requestQuote(ctx, args[0], input));
  printProvisioningResponse(ctx.console, reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status provisionCreate(Context& ctx, Args args) {
  // create takes no positional word, so flags are read from the whole argument list; without
  // --confirm the job body sends confirm false.
  std::string quoteID = flagValue(args, "--quote");
  if (quoteID.empty()) return usage(createUsage);
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       createProvisioningJob(ctx, quoteID, hasFlag(args, "--confirm")));
  return finishJob(ctx, reply, args);
}

Status provisionService(Context& ctx, Args args) {
  if (args.empty()) return usage(serviceUsage);
  Args flags = args.subspan(1);
  ORV_ASSIGN_OR_RETURN(std::string input, quoteInput(flags));
  // Each step feeds the next: the quote reply's data.id becomes the job's quote_id, and any
  // failure returns before later requests are sent. The service test, for example, sends one quote
  // POST, one job POST and then its polls.
  ORV_ASSIGN_OR_RETURN(std::string quote, requestQuote(ctx, args[0], input));
  ORV_ASSIGN_OR_RETURN(std::string quoteID, quoteIDFromResponse(quote));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       createProvisioningJob(ctx, quoteID, hasFlag(flags, "--confirm")));
  return finishJob(ctx, reply, flags);
}

Status provisionResume(Context& ctx, Args args) {
  if (args.empty()) return usage(resumeUsage);
  const std::string& jobID = args[0];
  Args flags = args.subspan(1);
  ORV_ASSIGN_OR_RETURN(std::string body, provisioningResumeBody(flags));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", jobsPath + "/" + jobID + "/resume", body));
  // With --wait the resume reply is not printed; waitForJob prints the job as its last poll sees
  // it.
  if (hasFlag(flags, "--wait")) return waitForJob(ctx, jobID, flags);
  printProvisioningResponse(ctx.console, reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status provisionJobs(Context& ctx, Args args) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", jobsPath));
  printProvisioningJobsResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status provisionJob(Context& ctx, Args args) {
  if (args.empty()) return usage(jobUsage);
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", jobsPath + "/" + args[0]));
  // args[0] is the job id, so --json is looked for only in the words after it.
  printProvisioningResponse(ctx.console, reply, hasFlag(args.subspan(1), "--json"));
  return okStatus();
}

// The two members of a quote's or job's `data` that the commands read,
// each read alone so that the other may hold anything.
struct replyID {
  std::string id;
  static constexpr auto jsonFields() { return std::tuple{field("id", &replyID::id)}; }
};
struct replyStatus {
  std::string status;
  static constexpr auto jsonFields() { return std::tuple{field("status", &replyStatus::status)}; }
};

// One text member of the reply's `data` object; a reply without `data`
// lacks the member too.
template <class R>
Result<std::string> textFromResponseData(std::string_view body, std::string R::*member,
                                         const char* missing) {
  ORV_ASSIGN_OR_RETURN(R data, decodeData<R>(body, missingData::emptyRecord));
  // An empty string counts as missing, so {"data":{"id":""}} fails with the given message just
  // like a reply with no id.
  if ((data.*member).empty()) return Error(missing);
  return std::move(data.*member);
}

// Only these two statuses keep waitForJob polling; succeeded, failed, action_required or any other
// status ends the wait.
bool pending(std::string_view status) { return status == "queued" || status == "running"; }

}  // namespace

std::string provisioningQuoteBody(std::string_view capabilityID, std::string_view inputJSON) {
  // The input text is spliced in unparsed, so it must already be valid JSON. For capability
  // web.search and input {} the body is {"capability_id":"web.search","input":{}}, with the id
  // quoted by jsonQuote.
  std::string body = "{\"capability_id\":" + jsonQuote(capabilityID) + ",\"input\":";
  body += inputJSON;
  return body + "}";
}

std::string provisioningJobBody(std::string_view quoteID, bool confirm) {
  // confirm is always a literal true or false: quote q without --confirm gives
  // {"quote_id":"q","confirm":false}.
  return "{\"quote_id\":" + jsonQuote(quoteID) + ",\"confirm\":" + (confirm ? "true" : "false") +
         "}";
}

Result<JSON> resumeInputFromFlags(Args words) {
  // Starting from an empty object means that with neither --input nor --accept-provider-tos, the
  // body carries an empty input object.
  JSON input = JSON::object();
  std::string text = flagValue(words, "--input");
  if (!text.empty()) {
    auto parsed = decodeInputObject(text);
    if (!parsed) return parsed.error();
    // A value may be nested 10000 levels deep, and nlohmann copies recursively:
    // members are copied with copyJSON into room reserved up front, since a
    // growing object copies its members too. The last duplicate wins.
    if (parsed->is_null()) {
      // A literal null stays null, and iterating a null value visits no members, so the loop below
      // adds nothing.
      input = nullptr;
    } else {
      input.get_ref<JSON::object_t&>().reserve(parsed->size() + 1);
    }
    for (const auto& [name, value] : parsed->items()) input[name] = copyJSON(value);
  }
  if (hasFlag(words, "--accept-provider-tos")) {
    // Accepting the provider terms turns a null input back into an object, so --input null
    // --accept-provider-tos yields an input holding only accept_provider_tos true.
    if (input.is_null()) input = JSON::object();
    input["accept_provider_tos"] = true;
  }
  return input;
}

Result<std::string> provisioningResumeBody(Args words) {
  auto input = resumeInputFromFlags(words);
  if (!input) return input.error();
  JSONWriter w;
  // The input, object or null, is wrapped under a single input key.
  w.beginObject().key("input").value(*input).endObject();
  return w.finish();
}

Result<std::string> createProvisioningJob(Context& ctx, std::string_view quoteID, bool confirm) {
  return request(ctx, "POST", jobsPath, provisioningJobBody(quoteID, confirm));
}

Result<std::string> quoteIDFromResponse(std::string_view body) {
  return textFromResponseData(body, &replyID::id, "response did not include quote id");
}

Result<std::string> jobIDFromResponse(std::string_view body) {
  return textFromResponseData(body, &replyID::id, "response did not include job id");
}

Result<std::string> jobStatusFromResponse(std::string_view body) {
  return textFromResponseData(body, &replyStatus::status, "response did not include job status");
}

Status waitForJob(Context& ctx, std::string_view jobID, Args words) {
  using namespace std::chrono_literals;
  Duration timeout = parseDurationFlag(words, "--timeout", 10min);
  Duration interval = parseDurationFlag(words, "--interval", 2s);
  bool json = hasFlag(words, "--json");
  std::string path = jobsPath + "/" + std::string(jobID);
  std::string reply;
  std::string status;
  Status finished = okStatus();
  // Each poll re-reads the job. A failed request, or a reply without data.status, stops the wait
  // with that error and prints nothing.
  auto poll = [&] {
    auto got = request(ctx, "GET", path);
    auto read = got ? jobStatusFromResponse(*got) : Result<std::string>(got.error());
    if (!read) {
      finished = read.error();
      return pollState::done;
    }
    reply = std::move(*got);
    status = std::move(*read);
    // A pending reply is stored but not printed, so the progress callback can report the latest
    // status and a timeout can print the last reply seen.
    if (pending(status)) return pollState::again;
    printProvisioningResponse(ctx.console, reply, json);
    // A failed job prints its reply first and then yields an error, so the command exits non-zero
    // after the reply is shown.
    if (status == "failed") finished = Error("provisioning job " + std::string(jobID) + " failed");
    return pollState::done;
  };
  auto progress = [&] { ctx.err("tarvel: job " + std::string(jobID) + " is " + status + "\n"); };
  // On timeout the last stored reply is printed before the timeout error is returned.
  if (pollUntil(ctx.clock, {timeout, interval}, poll, progress) == pollEnd::timedOut) {
    printProvisioningResponse(ctx.console, reply, json);
    return Error("timed out waiting for provisioning job " + std::string(jobID));
  }
  // finished stays okStatus when the job ended in any status other than failed.
  return finished;
}

namespace {

const commandGroup& provisionGroup() {
  // Built once on first use. The entry order is the order the group help lists the subcommands in,
  // as the CLI test expects.
  static const commandGroup group{
      groupHeader({"provision"}, "Quote, confirm, and monitor cloud provisioning jobs.",
                  "orvanta provision <quote|create|service|resume|jobs|job>", "provisioning"),
      {
          {"quote", provisionQuote,
           [] {
             return makeCommandSpec({"provision", "quote"}, "Create a quote.", quoteUsage);
           }},
          {"create", provisionCreate,
           [] {
             return makeCommandSpec({"provision", "create"}, "Confirm a quote.", createUsage);
           }},
          {"service", provisionService,
           [] {
             return makeCommandSpec({"provision", "service"},
                                    "Quote and create a service in one command.", serviceUsage);
           }},
          {"resume", provisionResume,
           [] {
             return makeCommandSpec({"provision", "resume"}, "Resume an action-required job.",
                                    resumeUsage);
           }},
          {"jobs", provisionJobs,
           [] {
             return makeCommandSpec({"provision", "jobs"}, "List jobs.",
                                    "orvanta provision jobs [--json]");
           }},
          {"job", provisionJob,
           [] {
             return makeCommandSpec({"provision", "job"}, "Get one job.", jobUsage);
           }},
      }};
  return group;
}

}  // namespace

// With no subcommand, the group's help is printed and no request is sent, as the CLI test checks.
Status provision(Context& ctx, Args args) { return dispatchGroup(ctx, provisionGroup(), args); }

commandSpec provisionCommandSpec() { return groupCommandSpec(provisionGroup()); }

}  // namespace orvanta::cli
