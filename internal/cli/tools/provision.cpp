#include "internal/cli/tools/provision.h"

#include <chrono>

#include "internal/cli/frame/client.h"
#include "internal/cli/tools/provision_output.h"
#include "internal/support/console.h"

namespace orvanta::cli {
namespace {

constexpr const char* quoteUsage =
    "usage: orvanta provision quote <capability-id> --input '{...}' [--json]";
constexpr const char* createUsage =
    "usage: orvanta provision create --quote <quote-id> --confirm [--wait] [--json]";
constexpr const char* serviceUsage =
    "usage: orvanta provision service <capability-id> --input '{...}' --confirm [--wait] [--json]";
constexpr const char* resumeUsage =
    "usage: orvanta provision resume <job-id> [--input '{...}'] [--accept-provider-tos] [--wait] "
    "[--json]";
constexpr const char* jobUsage = "usage: orvanta provision job <job-id> [--json]";
constexpr const char* provisionUsage =
    "usage: orvanta provision <quote|create|service|resume|jobs|job>";

const std::string jobsPath = "/v1/provisioning/jobs";

Words wordsFrom(const Words& words, std::size_t first) {
  if (first >= words.size()) return {};
  return Words(words.begin() + static_cast<std::ptrdiff_t>(first), words.end());
}

// The "--input" of a quote: "{}" when empty, otherwise any valid JSON text.
Result<std::string> quoteInput(const Words& flags) {
  std::string input = flagValue(flags, "--input");
  if (input.empty()) return std::string("{}");
  if (!isValidJson(input)) return Error("--input must be valid JSON");
  return input;
}

Result<std::string> requestQuote(std::string_view capabilityID, std::string_view input) {
  return request("POST", "/v1/provisioning/quotes", provisioningQuoteBody(capabilityID, input));
}

// After a job was created: the wait, or the job reply itself.
Status finishJob(const std::string& reply, const Words& flags, Clock& clock) {
  if (!hasFlag(flags, "--wait")) {
    printProvisioningResponse(reply, hasFlag(flags, "--json"));
    return okStatus();
  }
  auto jobID = jobIDFromResponse(reply);
  if (!jobID) return jobID.error();
  return waitForJob(*jobID, flags, clock);
}

Status provisionQuote(const Words& words) {
  if (words.size() < 2) return Error(quoteUsage);
  Words flags = wordsFrom(words, 2);
  auto input = quoteInput(flags);
  if (!input) return input.error();
  auto reply = requestQuote(words[1], *input);
  if (!reply) return reply.error();
  printProvisioningResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status provisionCreate(const Words& words, Clock& clock) {
  Words flags = wordsFrom(words, 1);
  std::string quoteID = flagValue(flags, "--quote");
  if (quoteID.empty()) return Error(createUsage);
  auto reply = createProvisioningJob(quoteID, hasFlag(flags, "--confirm"));
  if (!reply) return reply.error();
  return finishJob(*reply, flags, clock);
}

Status provisionService(const Words& words, Clock& clock) {
  if (words.size() < 2) return Error(serviceUsage);
  Words flags = wordsFrom(words, 2);
  auto input = quoteInput(flags);
  if (!input) return input.error();
  auto quote = requestQuote(words[1], *input);
  if (!quote) return quote.error();
  auto quoteID = quoteIDFromResponse(*quote);
  if (!quoteID) return quoteID.error();
  auto reply = createProvisioningJob(*quoteID, hasFlag(flags, "--confirm"));
  if (!reply) return reply.error();
  return finishJob(*reply, flags, clock);
}

Status provisionResume(const Words& words, Clock& clock) {
  if (words.size() < 2) return Error(resumeUsage);
  const std::string& jobID = words[1];
  Words flags = wordsFrom(words, 2);
  auto body = provisioningResumeBody(flags);
  if (!body) return body.error();
  auto reply = request("POST", jobsPath + "/" + jobID + "/resume", *body);
  if (!reply) return reply.error();
  if (hasFlag(flags, "--wait")) return waitForJob(jobID, flags, clock);
  printProvisioningResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status provisionJobs(const Words& words) {
  Words flags = wordsFrom(words, 1);
  auto reply = request("GET", jobsPath);
  if (!reply) return reply.error();
  printProvisioningJobsResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status provisionJob(const Words& words) {
  if (words.size() < 2) return Error(jobUsage);
  Words flags = wordsFrom(words, 2);
  auto reply = request("GET", jobsPath + "/" + words[1]);
  if (!reply) return reply.error();
  printProvisioningResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

// One text member of the reply's `data` object.
struct dataText {
  std::string_view name;
  std::string value;
};

bool readJson(const Json& value, dataText& target) {
  ObjectReader r(value);
  r.text(target.name, target.value);
  return r.ok();
}

Result<std::string> textFromResponseData(std::string_view body, std::string_view name,
                                         const char* missing) {
  auto parsed = parseJson(body);
  if (!parsed) return parsed.error();
  dataText data{name, {}};
  if (!parsed->is_null()) {
    ObjectReader r(*parsed);
    r.record("data", data);
    if (!r.ok()) return Error("json: cannot decode response data");
  }
  if (data.value.empty()) return Error(missing);
  return data.value;
}

bool pending(std::string_view status) { return status == "queued" || status == "running"; }

}  // namespace

std::string provisioningQuoteBody(std::string_view capabilityID, std::string_view inputJSON) {
  std::string body = "{\"capability_id\":" + jsonQuote(capabilityID) + ",\"input\":";
  body += inputJSON;
  return body + "}";
}

std::string provisioningJobBody(std::string_view quoteID, bool confirm) {
  return "{\"quote_id\":" + jsonQuote(quoteID) + ",\"confirm\":" + (confirm ? "true" : "false") +
         "}";
}

Result<Json> resumeInputFromFlags(const Words& words) {
  Json input = Json::object();
  std::string text = flagValue(words, "--input");
  if (!text.empty()) {
    auto parsed = parseJson(text);
    if (!parsed || !(parsed->is_object() || parsed->is_null())) {
      return Error("--input must be a JSON object");
    }
    // A value may be nested 10000 levels deep, and nlohmann copies recursively:
    // members are copied with copyJson into room reserved up front, since a
    // growing object copies its members too. The last duplicate wins.
    if (parsed->is_null()) {
      input = nullptr;
    } else {
      input.get_ref<Json::object_t&>().reserve(parsed->size() + 1);
    }
    for (const auto& [name, value] : parsed->items()) input[name] = copyJson(value);
  }
  if (hasFlag(words, "--accept-provider-tos")) {
    if (input.is_null()) input = Json::object();
    input["accept_provider_tos"] = true;
  }
  return input;
}

Result<std::string> provisioningResumeBody(const Words& words) {
  auto input = resumeInputFromFlags(words);
  if (!input) return input.error();
  JsonWriter w;
  w.beginObject().key("input").value(*input).endObject();
  return w.finish();
}

Result<std::string> createProvisioningJob(std::string_view quoteID, bool confirm) {
  return request("POST", jobsPath, provisioningJobBody(quoteID, confirm));
}

Result<std::string> quoteIDFromResponse(std::string_view body) {
  return textFromResponseData(body, "id", "response did not include quote id");
}

Result<std::string> jobIDFromResponse(std::string_view body) {
  return textFromResponseData(body, "id", "response did not include job id");
}

Result<std::string> jobStatusFromResponse(std::string_view body) {
  return textFromResponseData(body, "status", "response did not include job status");
}

Status waitForJob(std::string_view jobID, const Words& words, Clock& clock) {
  using namespace std::chrono_literals;
  Duration timeout = parseDurationFlag(words, "--timeout", 10min);
  Duration interval = parseDurationFlag(words, "--interval", 2s);
  bool json = hasFlag(words, "--json");
  Clock::TimePoint deadline = clock.now() + timeout;
  std::string path = jobsPath + "/" + std::string(jobID);
  for (;;) {
    auto reply = request("GET", path);
    if (!reply) return reply.error();
    auto status = jobStatusFromResponse(*reply);
    if (!status) return status.error();
    if (!pending(*status)) {
      printProvisioningResponse(*reply, json);
      if (*status == "failed") return Error("provisioning job " + std::string(jobID) + " failed");
      return okStatus();
    }
    if (clock.now() > deadline) {
      printProvisioningResponse(*reply, json);
      return Error("timed out waiting for provisioning job " + std::string(jobID));
    }
    printErr("tarvel: job " + std::string(jobID) + " is " + *status + "\n");
    clock.sleep(interval);
  }
}

Status provision(const Words& words, Clock& clock) {
  if (words.empty()) return printCommandHelp({"provision"}, false);
  const std::string& subcommand = words[0];
  if (subcommand == "quote") return provisionQuote(words);
  if (subcommand == "create") return provisionCreate(words, clock);
  if (subcommand == "service") return provisionService(words, clock);
  if (subcommand == "resume") return provisionResume(words, clock);
  if (subcommand == "jobs") return provisionJobs(words);
  if (subcommand == "job") return provisionJob(words);
  return Error(provisionUsage);
}

Status provision(const Words& words) { return provision(words, systemClock()); }

commandSpec provisionCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"provision"}, "Quote, confirm, and monitor cloud provisioning jobs.");
  spec.Usage = "orvanta provision <quote|create|service|resume|jobs|job>";
  spec.Category = "provisioning";
  struct child {
    const char* name;
    const char* summary;
    const char* usage;
  };
  const child children[] = {
      {"quote", "Create a quote.",
       "orvanta provision quote <capability-id> --input '{...}' [--json]"},
      {"create", "Confirm a quote.",
       "orvanta provision create --quote <quote-id> --confirm [--wait] [--json]"},
      {"service", "Quote and create a service in one command.",
       "orvanta provision service <capability-id> --input '{...}' --confirm [--wait] [--json]"},
      {"resume", "Resume an action-required job.",
       "orvanta provision resume <job-id> [--input '{...}'] [--accept-provider-tos] [--wait] "
       "[--json]"},
      {"jobs", "List jobs.", "orvanta provision jobs [--json]"},
      {"job", "Get one job.", "orvanta provision job <job-id> [--json]"},
  };
  for (const auto& c : children) {
    commandSpec record = makeCommandSpec({"provision", c.name}, c.summary);
    record.Usage = c.usage;
    spec.Children.push_back(std::move(record));
  }
  return spec;
}

}  // namespace orvanta::cli
