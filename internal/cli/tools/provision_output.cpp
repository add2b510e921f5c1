#include "internal/cli/tools/provision_output.h"

#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

struct cliProvisionQuote {
  std::string Id;
  std::string CapabilityId;
  std::string Provider;
  std::string Description;
  double CostCredits = 0;
  bool RequiresApproval = false;
  std::string Status;
  std::string ExpiresAt;

  static constexpr auto jsonFields() {
    using R = cliProvisionQuote;
    return std::tuple{field("id", &R::Id),
                      field("capability_id", &R::CapabilityId),
                      field("provider", &R::Provider),
                      field("description", &R::Description),
                      field("cost_credits", &R::CostCredits),
                      field("requires_approval", &R::RequiresApproval),
                      field("status", &R::Status),
                      field("expires_at", &R::ExpiresAt)};
  }
};

struct cliProvisionJob {
  std::string Id;
  std::string QuoteId;
  std::string CapabilityId;
  std::string Provider;
  std::string Status;
  std::string ResourceId;
  std::string Error;
  Json Metadata;

  static constexpr auto jsonFields() {
    using R = cliProvisionJob;
    return std::tuple{field("id", &R::Id),
                      field("quote_id", &R::QuoteId),
                      field("capability_id", &R::CapabilityId),
                      field("provider", &R::Provider),
                      field("status", &R::Status),
                      field("resource_id", &R::ResourceId),
                      field("error", &R::Error),
                      field("metadata", &R::Metadata)};
  }
};

struct cliProvisionResource {
  std::string Id;
  std::string Type;
  std::string Provider;
  std::string Name;
  std::string Status;
  std::string Url;
  Json Metadata;

  static constexpr auto jsonFields() {
    using R = cliProvisionResource;
    return std::tuple{field("id", &R::Id),
                      field("type", &R::Type),
                      field("provider", &R::Provider),
                      field("name", &R::Name),
                      field("status", &R::Status),
                      field("url", &R::Url),
                      field("metadata", &R::Metadata)};
  }
};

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
std::optional<R> decodeAs(const Json& data) {
  R record{};
  if (!readJson(data, record)) return std::nullopt;
  return record;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool looksLikeProvisioningQuote(const cliProvisionQuote& quote) {
  if (quote.Id.empty()) return false;
  return startsWith(quote.Id, "quote_") || !quote.ExpiresAt.empty() || quote.CostCredits != 0;
}

bool looksLikeProvisioningJob(const cliProvisionJob& job) {
  if (job.Id.empty()) return false;
  return startsWith(job.Id, "job_") || !job.QuoteId.empty() || !job.ResourceId.empty();
}

bool looksLikeProvisioningResource(const cliProvisionResource& resource) {
  if (resource.Id.empty()) return false;
  return startsWith(resource.Id, "res_") || !resource.Url.empty() || !resource.Type.empty();
}

std::string quoteCapabilityID(const cliProvisionQuote* quote) {
  return quote ? quote->CapabilityId : std::string();
}

std::string quoteProvider(const cliProvisionQuote* quote) {
  return quote ? quote->Provider : std::string();
}

std::string provisioningJobTitle(std::string_view status) {
  if (status == "failed") return "Provisioning job failed";
  if (status == "queued" || status == "running") return "Provisioning job started";
  if (status == "succeeded") return "Provisioning job succeeded";
  if (status == "action_required") return "Provisioning job needs action";
  return "Provisioning job";
}

std::string provisioningJobNextCommand(const cliProvisionJob& job) {
  if (job.Status == "queued" || job.Status == "running") return "orvanta provision job " + job.Id;
  if (job.Status == "succeeded" && !job.ResourceId.empty()) {
    return "orvanta resources get " + job.ResourceId;
  }
  if (job.Status == "action_required") return "orvanta provision resume " + job.Id + " --wait";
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
  writeField(text, "quote", quote.Id);
  writeField(text, "capability", quote.CapabilityId);
  writeField(text, "provider", quote.Provider);
  writeField(text, "status", quote.Status);
  writeField(text, "cost", formatCredits(quote.CostCredits));
  writeField(text, "expires", formatTimestamp(quote.ExpiresAt));
  writeField(text, "description", quote.Description);
  if (quote.RequiresApproval) {
    writeSection(text,
                 "Next:", "orvanta provision create --quote " + quote.Id + " --confirm --wait");
  }
  return trimTrailingNewlines(text);
}

std::string formatProvisioningJob(const cliProvisionJob& job, const cliProvisionQuote* quote) {
  std::string text = provisioningJobTitle(job.Status) + "\n";
  writeField(text, "job", job.Id);
  std::string quoteID = job.QuoteId;
  if (quoteID.empty() && quote) quoteID = quote->Id;
  writeField(text, "quote", quoteID);
  writeField(text, "capability", firstNonEmpty({job.CapabilityId, quoteCapabilityID(quote)}));
  writeField(text, "provider", firstNonEmpty({job.Provider, quoteProvider(quote)}));
  writeField(text, "status", job.Status);
  writeField(text, "resource", job.ResourceId);
  writeField(text, "url", metadataString(job.Metadata, {"deployment", "url"}));
  writeField(text, "error", job.Error);
  std::string action = metadataString(job.Metadata, {"action_required", "message"});
  if (!trimSpace(action).empty()) writeSection(text, "Action required:", action);
  std::string next = provisioningJobNextCommand(job);
  if (!next.empty()) writeSection(text, "Next:", next);
  return trimTrailingNewlines(text);
}

std::string formatProvisioningResource(const cliProvisionResource& resource) {
  std::string text = "Resource\n";
  writeField(text, "resource", resource.Id);
  writeField(text, "type", resource.Type);
  writeField(text, "provider", resource.Provider);
  writeField(text, "name", resource.Name);
  writeField(text, "status", resource.Status);
  writeField(text, "url", resource.Url);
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
  if (jobs.empty()) return "No provisioning jobs.";
  std::string text = jobLine({"JOB", "STATUS", "CAPABILITY", "PROVIDER", "RESOURCE"});
  for (const auto& job : jobs) {
    text += jobLine({job.Id, job.Status, job.CapabilityId, job.Provider, job.ResourceId});
  }
  return trimTrailingNewlines(text);
}

std::string formatResources(const std::vector<cliProvisionResource>& resources) {
  if (resources.empty()) return "No resources.";
  std::string text = resourceLine({"RESOURCE", "STATUS", "TYPE", "PROVIDER", "NAME", "URL"});
  for (const auto& r : resources) {
    text += resourceLine({r.Id, r.Status, r.Type, r.Provider, r.Name, r.Url});
  }
  return trimTrailingNewlines(text);
}

}  // namespace

std::optional<std::string> formatProvisioningResponse(std::string_view body) {
  auto data = decodeData<Json>(body);
  if (!data) return std::nullopt;
  if (auto invoke = decodeAs<cliProvisionInvokeData>(*data); invoke && !invoke->Quote.Id.empty()) {
    if (!invoke->Job.Id.empty()) return formatProvisioningJob(invoke->Job, &invoke->Quote);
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
  auto data = decodeData<Json>(body);
  std::vector<cliProvisionJob> jobs;
  if (!data || !readJsonList(*data, jobs)) return std::nullopt;
  return formatProvisioningJobs(jobs);
}

std::optional<std::string> formatResourcesResponse(std::string_view body) {
  auto data = decodeData<Json>(body);
  if (!data) return std::nullopt;
  std::vector<cliProvisionResource> resources;
  if (readJsonList(*data, resources)) return formatResources(resources);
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
  printProvisioningResponse(console, body, json);
}

void printProvisioningJobsResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProvisioningJobsResponse);
}

void printResourcesResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatResourcesResponse);
}

}  // namespace orvanta::cli
