/*
 * Renders provisioning replies for the console. Each formatter decodes the reply's data member and
 * tries to read it as an invoke result, a job, a quote or a resource. Shape checks decide which
 * one the data is, and the chosen record is turned into labelled text with a Next hint where one
 * applies. List replies become fixed-width tables, and a formatter returns nullopt when the data
 * fits none of its shapes. The print functions pass the body and a formatter to printRendered,
 * which prints the raw body under --json and formatted text otherwise.
 */
#include "internal/cli/tools/provision_output.h"

#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Fields of a quote record as read from reply data; the looks-like checks below test which of them
// came back non-empty.
struct cliProvisionQuote {
  std::string ID;
  std::string CapabilityID;
  std::string Provider;
  std::string Description;
  double CostCredits = 0;
  bool RequiresApproval = false;
  std::string Status;
  std::string ExpiresAt;

  static constexpr auto jsonFields() {
    using R = cliProvisionQuote;
    return std::tuple{field("id", &R::ID),
                      field("capability_id", &R::CapabilityID),
                      field("provider", &R::Provider),
                      field("description", &R::Description),
                      field("cost_credits", &R::CostCredits),
                      field("requires_approval", &R::RequiresApproval),
                      field("status", &R::Status),
                      field("expires_at", &R::ExpiresAt)};
  }
};

struct cliProvisionJob {
  std::string ID;
  std::string QuoteID;
  std::string CapabilityID;
  std::string Provider;
  std::string Status;
  std::string ResourceID;
  std::string Error;
  // Metadata is kept as raw JSON; formatProvisioningJob reads deployment.url and
  // action_required.message from it.
  JSON Metadata;

  static constexpr auto jsonFields() {
    using R = cliProvisionJob;
    return std::tuple{field("id", &R::ID),
                      field("quote_id", &R::QuoteID),
                      field("capability_id", &R::CapabilityID),
                      field("provider", &R::Provider),
                      field("status", &R::Status),
                      field("resource_id", &R::ResourceID),
                      field("error", &R::Error),
                      field("metadata", &R::Metadata)};
  }
};

struct cliProvisionResource {
  std::string ID;
  std::string Type;
  std::string Provider;
  std::string Name;
  std::string Status;
  std::string URL;
  JSON Metadata;

  static constexpr auto jsonFields() {
    using R = cliProvisionResource;
    return std::tuple{field("id", &R::ID),
                      field("type", &R::Type),
                      field("provider", &R::Provider),
                      field("name", &R::Name),
                      field("status", &R::Status),
                      field("url", &R::URL),
                      field("metadata", &R::Metadata)};
  }
};

// A reply carrying a quote and, once one is created, its job; a non-empty quote id is what marks
// data as this shape.
struct cliProvisionInvokeData {
  cliProvisionQuote Quote;
  cliProvisionJob Job;
  bool RequiresConfirmation = false;
  std::string Next;

  static constexpr auto jsonFields() {
    using R = cliProvisionInvokeData;
    return std::tuple{field("quote", &R::Quote), field("job", &R::Job),
                      field("requires_confirmation", &R::RequiresConfirmation),
                      field("next", &R::Next)};
  }
};

template <class R>
std::optional<R> decodeAs(const JSON& data) {
  R record{};
  if (!readJSON(data, record)) return std::nullopt;
  return record;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool looksLikeProvisioningQuote(const cliProvisionQuote& quote) {
  if (quote.ID.empty()) return false;
  // An id alone is not enough: it also needs the quote_ prefix, an expiry or a non-zero cost, so
  // {"id":"abc"} is not taken for a quote.
  return startsWith(quote.ID, "quote_") || !quote.ExpiresAt.empty() || quote.CostCredits != 0;
}

bool looksLikeProvisioningJob(const cliProvisionJob& job) {
  if (job.ID.empty()) return false;
  // A job needs an id plus the job_ prefix, a quote id or a resource id. A reply with id quote_1
  // and none of those fails here and falls through to the quote check.
  return startsWith(job.ID, "job_") || !job.QuoteID.empty() || !job.ResourceID.empty();
}

bool looksLikeProvisioningResource(const cliProvisionResource& resource) {
  if (resource.ID.empty()) return false;
  return startsWith(resource.ID, "res_") || !resource.URL.empty() || !resource.Type.empty();
}

// Takes a pointer because a plain job reply is formatted with no quote at all.
std::string quoteCapabilityID(const cliProvisionQuote* quote) {
  return quote ? quote->CapabilityID : std::string();
}

std::string quoteProvider(const cliProvisionQuote* quote) {
  return quote ? quote->Provider : std::string();
}

std::string provisioningJobTitle(std::string_view status) {
  if (status == "failed") return "Provisioning job failed";
  // Queued and running share the started title, and any unknown status gets the bare title.
  if (status == "queued" || status == "running") return "Provisioning job started";
  if (status == "succeeded") return "Provisioning job succeeded";
  if (status == "action_required") return "Provisioning job needs action";
  return "Provisioning job";
}

std::string provisioningJobNextCommand(const cliProvisionJob& job) {
  // Hints follow status: pending points to provision job, succeeded with a resource to resources
  // get, and action_required to resume with --wait. Any other case, failed included, prints no
  // Next section.
  if (job.Status == "queued" || job.Status == "running") return "orvanta provision job " + job.ID;
  if (job.Status == "succeeded" && !job.ResourceID.empty()) {
    return "orvanta resources get " + job.ResourceID;
  }
  if (job.Status == "action_required") return "orvanta provision resume " + job.ID + " --wait";
  return "";
}

void writeSection(std::string& buffer, std::string_view heading, std::string_view entry) {
  buffer += heading;
  buffer += "\n  ";
  buffer += entry;
  buffer += "\n";
}

std::string formatProvisioningQuote(const cliProvisionQuote& quote) {
  std::string text = "Quote ready\n";
  writeField(text, "quote", quote.ID);
  writeField(text, "capability", quote.CapabilityID);
  writeField(text, "provider", quote.Provider);
  writeField(text, "status", quote.Status);
  writeField(text, "cost", formatCredits(quote.CostCredits));
  writeField(text, "expires", formatTimestamp(quote.ExpiresAt));
  writeField(text, "description", quote.Description);
  if (quote.RequiresApproval) {
    writeSection(text,
                 "Next:", "orvanta provision create --quote " + quote.ID + " --confirm --wait");
  }
  // writeField lines end in newlines, so the final one is trimmed from the returned text.
  return trimTrailingNewlines(text);
}

std::string formatProvisioningJob(const cliProvisionJob& job, const cliProvisionQuote* quote) {
  std::string text = provisioningJobTitle(job.Status) + "\n";
  writeField(text, "job", job.ID);
  std::string quoteID = job.QuoteID;
  // The job's own quote id wins, and the enclosing quote fills in only when the job lacks one;
  // capability and provider below work the same way through firstNonEmpty.
  if (quoteID.empty() && quote) quoteID = quote->ID;
  writeField(text, "quote", quoteID);
  writeField(text, "capability", firstNonEmpty({job.CapabilityID, quoteCapabilityID(quote)}));
  writeField(text, "provider", firstNonEmpty({job.Provider, quoteProvider(quote)}));
  writeField(text, "status", job.Status);
  writeField(text, "resource", job.ResourceID);
  writeField(text, "url", metadataString(job.Metadata, {"deployment", "url"}));
  writeField(text, "error", job.Error);
  std::string action = metadataString(job.Metadata, {"action_required", "message"});
  // A whitespace-only message is dropped, so the section appears only for a message with visible
  // text.
  if (!trimSpace(action).empty()) writeSection(text, "Action required:", action);
  std::string next = provisioningJobNextCommand(job);
  if (!next.empty()) writeSection(text, "Next:", next);
  return trimTrailingNewlines(text);
}

std::string formatProvisioningResource(const cliProvisionResource& resource) {
  std::string text = "Resource\n";
  writeField(text, "resource", resource.ID);
  writeField(text, "type", resource.Type);
  writeField(text, "provider", resource.Provider);
  writeField(text, "name", resource.Name);
  writeField(text, "status", resource.Status);
  writeField(text, "url", resource.URL);
  return trimTrailingNewlines(text);
}

// "%-30s %-16s %-28s %-16s %s\n"
std::string jobLine(std::initializer_list<std::string_view> cells) {
  return tableLine(cells, {30, 16, 28, 16});
}

// "%-30s %-12s %-28s %-16s %-24s %s\n"
std::string resourceLine(std::initializer_list<std::string_view> cells) {
  return tableLine(cells, {30, 12, 28, 16, 24});
}

std::string formatProvisioningJobs(const std::vector<cliProvisionJob>& jobs) {
  // An empty list gives a single sentence with no header row.
  if (jobs.empty()) return "No provisioning jobs.";
  std::string text = jobLine({"JOB", "STATUS", "CAPABILITY", "PROVIDER", "RESOURCE"});
  for (const auto& job : jobs) {
    text += jobLine({job.ID, job.Status, job.CapabilityID, job.Provider, job.ResourceID});
  }
  return trimTrailingNewlines(text);
}

std::string formatResources(const std::vector<cliProvisionResource>& resources) {
  if (resources.empty()) return "No resources.";
  std::string text = resourceLine({"RESOURCE", "STATUS", "TYPE", "PROVIDER", "NAME", "URL"});
  for (const auto& r : resources) {
    text += resourceLine({r.ID, r.Status, r.Type, r.Provider, r.Name, r.URL});
  }
  return trimTrailingNewlines(text);
}

}  // namespace

std::optional<std::string> formatProvisioningResponse(std::string_view body) {
  auto data = decodeData<JSON>(body);
  if (!data) return std::nullopt;
  // The checks run in order: invoke-shaped data first, then job, quote and resource. In the CLI
  // test, {"id":"job_1","status":"succeeded","resource_id":"res_1"} has no quote member, so this
  // check fails. The job_ prefix then selects the job format, giving the succeeded title and a
  // resources get res_1 hint.
  if (auto invoke = decodeAs<cliProvisionInvokeData>(*data); invoke && !invoke->Quote.ID.empty()) {
    // With a job present, the quote only backs up missing job fields; without a job, the quote
    // itself is shown.
    if (!invoke->Job.ID.empty()) return formatProvisioningJob(invoke->Job, &invoke->Quote);
    return formatProvisioningQuote(invoke->Quote);
  }
  if (auto job = decodeAs<cliProvisionJob>(*data); job && looksLikeProvisioningJob(*job)) {
    return formatProvisioningJob(*job, nullptr);
  }
  if (auto quote = decodeAs<cliProvisionQuote>(*data);
      quote && looksLikeProvisioningQuote(*quote)) {
    return formatProvisioningQuote(*quote);
  }
  if (auto resource = decodeAs<cliProvisionResource>(*data);
      resource && looksLikeProvisioningResource(*resource)) {
    return formatProvisioningResource(*resource);
  }
  return std::nullopt;
}

std::optional<std::string> formatProvisioningJobsResponse(std::string_view body) {
  auto data = decodeData<JSON>(body);
  std::vector<cliProvisionJob> jobs;
  // Only a list is accepted here; a single job object yields nullopt.
  if (!data || !readJSONList(*data, jobs)) return std::nullopt;
  return formatProvisioningJobs(jobs);
}

std::optional<std::string> formatResourcesResponse(std::string_view body) {
  auto data = decodeData<JSON>(body);
  if (!data) return std::nullopt;
  std::vector<cliProvisionResource> resources;
  // A resource reply may be a list or one record, so the list is tried first.
  if (readJSONList(*data, resources)) return formatResources(resources);
  if (auto resource = decodeAs<cliProvisionResource>(*data);
      resource && looksLikeProvisioningResource(*resource)) {
    return formatProvisioningResource(*resource);
  }
  return std::nullopt;
}

void printProvisioningResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProvisioningResponse);
}

void printInvokeResponse(Console& console, std::string_view body, bool json) {
  // Invoke replies share the provisioning renderer, so a capability reply whose data looks like a
  // quote, job or resource is shown in that form.
  printProvisioningResponse(console, body, json);
}

void printProvisioningJobsResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProvisioningJobsResponse);
}

void printResourcesResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatResourcesResponse);
}

}  // namespace orvanta::cli
