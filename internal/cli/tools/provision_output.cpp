#include "internal/cli/tools/provision_output.h"

#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

struct cliProvisionQuote {
  std::string id;
  std::string capability_id;
  std::string provider;
  std::string description;
  double cost_credits = 0;
  bool requires_approval = false;
  std::string status;
  std::string expires_at;

  static constexpr auto jsonFields() {
    using R = cliProvisionQuote;
    return std::tuple{field("id", &R::id),
                      field("capability_id", &R::capability_id),
                      field("provider", &R::provider),
                      field("description", &R::description),
                      field("cost_credits", &R::cost_credits),
                      field("requires_approval", &R::requires_approval),
                      field("status", &R::status),
                      field("expires_at", &R::expires_at)};
  }
};

struct cliProvisionJob {
  std::string id;
  std::string quote_id;
  std::string capability_id;
  std::string provider;
  std::string status;
  std::string resource_id;
  std::string error;
  Json metadata;

  static constexpr auto jsonFields() {
    using R = cliProvisionJob;
    return std::tuple{field("id", &R::id),
                      field("quote_id", &R::quote_id),
                      field("capability_id", &R::capability_id),
                      field("provider", &R::provider),
                      field("status", &R::status),
                      field("resource_id", &R::resource_id),
                      field("error", &R::error),
                      field("metadata", &R::metadata)};
  }
};

struct cliProvisionResource {
  std::string id;
  std::string type;
  std::string provider;
  std::string name;
  std::string status;
  std::string url;
  Json metadata;

  static constexpr auto jsonFields() {
    using R = cliProvisionResource;
    return std::tuple{field("id", &R::id),
                      field("type", &R::type),
                      field("provider", &R::provider),
                      field("name", &R::name),
                      field("status", &R::status),
                      field("url", &R::url),
                      field("metadata", &R::metadata)};
  }
};

struct cliProvisionInvokeData {
  cliProvisionQuote quote;
  cliProvisionJob job;
  bool requires_confirmation = false;
  std::string next;

  static constexpr auto jsonFields() {
    using R = cliProvisionInvokeData;
    return std::tuple{field("quote", &R::quote),
                      field("job", &R::job),
                      field("requires_confirmation", &R::requires_confirmation),
                      field("next", &R::next)};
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
  if (quote.id.empty()) return false;
  return startsWith(quote.id, "quote_") || !quote.expires_at.empty() || quote.cost_credits != 0;
}

bool looksLikeProvisioningJob(const cliProvisionJob& job) {
  if (job.id.empty()) return false;
  return startsWith(job.id, "job_") || !job.quote_id.empty() || !job.resource_id.empty();
}

bool looksLikeProvisioningResource(const cliProvisionResource& resource) {
  if (resource.id.empty()) return false;
  return startsWith(resource.id, "res_") || !resource.url.empty() || !resource.type.empty();
}

std::string quoteCapabilityID(const cliProvisionQuote* quote) {
  return quote ? quote->capability_id : std::string();
}

std::string quoteProvider(const cliProvisionQuote* quote) {
  return quote ? quote->provider : std::string();
}

std::string provisioningJobTitle(std::string_view status) {
  if (status == "failed") return "Provisioning job failed";
  if (status == "queued" || status == "running") return "Provisioning job started";
  if (status == "succeeded") return "Provisioning job succeeded";
  if (status == "action_required") return "Provisioning job needs action";
  return "Provisioning job";
}

std::string provisioningJobNextCommand(const cliProvisionJob& job) {
  if (job.status == "queued" || job.status == "running") return "orvanta provision job " + job.id;
  if (job.status == "succeeded" && !job.resource_id.empty()) {
    return "orvanta resources get " + job.resource_id;
  }
  if (job.status == "action_required") return "orvanta provision resume " + job.id + " --wait";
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
  writeField(text, "quote", quote.id);
  writeField(text, "capability", quote.capability_id);
  writeField(text, "provider", quote.provider);
  writeField(text, "status", quote.status);
  writeField(text, "cost", formatCredits(quote.cost_credits));
  writeField(text, "expires", formatTimestamp(quote.expires_at));
  writeField(text, "description", quote.description);
  if (quote.requires_approval) {
    writeSection(text,
                 "Next:", "orvanta provision create --quote " + quote.id + " --confirm --wait");
  }
  return trimTrailingNewlines(text);
}

std::string formatProvisioningJob(const cliProvisionJob& job, const cliProvisionQuote* quote) {
  std::string text = provisioningJobTitle(job.status) + "\n";
  writeField(text, "job", job.id);
  std::string quoteID = job.quote_id;
  if (quoteID.empty() && quote) quoteID = quote->id;
  writeField(text, "quote", quoteID);
  writeField(text, "capability", firstNonEmpty({job.capability_id, quoteCapabilityID(quote)}));
  writeField(text, "provider", firstNonEmpty({job.provider, quoteProvider(quote)}));
  writeField(text, "status", job.status);
  writeField(text, "resource", job.resource_id);
  writeField(text, "url", metadataString(job.metadata, {"deployment", "url"}));
  writeField(text, "error", job.error);
  std::string action = metadataString(job.metadata, {"action_required", "message"});
  if (!trimSpace(action).empty()) writeSection(text, "Action required:", action);
  std::string next = provisioningJobNextCommand(job);
  if (!next.empty()) writeSection(text, "Next:", next);
  return trimTrailingNewlines(text);
}

std::string formatProvisioningResource(const cliProvisionResource& resource) {
  std::string text = "Resource\n";
  writeField(text, "resource", resource.id);
  writeField(text, "type", resource.type);
  writeField(text, "provider", resource.provider);
  writeField(text, "name", resource.name);
  writeField(text, "status", resource.status);
  writeField(text, "url", resource.url);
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
    text += jobLine({job.id, job.status, job.capability_id, job.provider, job.resource_id});
  }
  return trimTrailingNewlines(text);
}

std::string formatResources(const std::vector<cliProvisionResource>& resources) {
  if (resources.empty()) return "No resources.";
  std::string text = resourceLine({"RESOURCE", "STATUS", "TYPE", "PROVIDER", "NAME", "URL"});
  for (const auto& r : resources) {
    text += resourceLine({r.id, r.status, r.type, r.provider, r.name, r.url});
  }
  return trimTrailingNewlines(text);
}

}  // namespace

std::optional<std::string> formatProvisioningResponse(std::string_view body) {
  auto data = decodeData<Json>(body);
  if (!data) return std::nullopt;
  if (auto invoke = decodeAs<cliProvisionInvokeData>(*data); invoke && !invoke->quote.id.empty()) {
    if (!invoke->job.id.empty()) return formatProvisioningJob(invoke->job, &invoke->quote);
    return formatProvisioningQuote(invoke->quote);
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
