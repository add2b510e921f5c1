#include "internal/cli/agents/worker_output.h"

#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// The waited form of an invoke reply.
struct cliWorkerInvokeResult {
  cliWorkerJob job;
  Json output;

  static constexpr auto jsonFields() {
    using R = cliWorkerInvokeResult;
    return std::tuple{field("job", &R::job), field("output", &R::output)};
  }
};

std::string jobHeadline(const cliWorkerJob& job) {
  return "Worker job " + job.id + " " + job.status + "\n";
}

std::optional<std::string> formatWaitedJob(const cliWorkerInvokeResult& result) {
  const cliWorkerJob& job = result.job;
  std::string text = jobHeadline(job);
  writeField(text, "offer", job.offer_id);
  writeField(text, "worker", job.worker_id);
  writeField(text, "error", job.error);
  const Json& output = result.output.is_null() ? job.output : result.output;
  if (output.is_object() && !output.empty()) {
    JsonWriter w(JsonWriter::Style::indented);
    w.value(output);
    auto written = w.finish();
    if (!written) return std::nullopt;
    text += "output:\n" + *written + "\n";
  }
  return trimTrailingNewlines(text);
}

std::string formatQueuedJob(const cliWorkerJob& job) {
  std::string text = jobHeadline(job);
  writeField(text, "offer", job.offer_id);
  writeField(text, "worker", job.worker_id);
  writeField(text, "lease_until", job.lease_until);
  return trimTrailingNewlines(text);
}

}  // namespace

Status printWorkerStartReport(Console& console, const cliWorker& worker,
                              const cliWorkerOffer& offer, bool json) {
  if (json) {
    JsonWriter w(JsonWriter::Style::indented);
    w.beginObject().key("offer");
    writeRecord(w, offer);
    w.key("worker");
    writeRecord(w, worker);
    w.endObject();
    ORV_ASSIGN_OR_RETURN(std::string text, w.finish());
    console.out(text + "\n");
    return okStatus();
  }
  console.out("worker " + worker.id + " online\n");
  console.out("offer " + firstNonEmpty({offer.public_id, offer.id}) + " (" + offer.kind + ") " +
              offer.visibility + "\n");
  return okStatus();
}

Status printWorkerOffers(Console& console, std::string_view body) {
  ORV_ASSIGN_OR_RETURN(Json data, decodeData<Json>(body));
  std::vector<cliWorkerOffer> offers;
  if (!readJsonList(data, offers)) return Error("json: cannot decode response data");
  if (offers.empty()) {
    console.out("No worker offers found\n");
    return okStatus();
  }
  std::string text;
  for (const cliWorkerOffer& offer : offers) {
    text += firstNonEmpty({offer.public_id, offer.id}) + "\t" + offer.kind + "\t" + offer.status +
            "\t" + offer.visibility + "\t" + offer.name + "\n";
  }
  console.out(text);
  return okStatus();
}

std::optional<std::string> formatWorkerInvokeResponse(std::string_view body) {
  auto data = decodeData<Json>(body);
  if (!data) return std::nullopt;
  cliWorkerInvokeResult waited;
  if (readRecord(*data, waited) && !waited.job.id.empty()) return formatWaitedJob(waited);
  cliWorkerJob queued;
  if (readRecord(*data, queued) && !queued.id.empty()) return formatQueuedJob(queued);
  return std::nullopt;
}

void printWorkerInvokeResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatWorkerInvokeResponse);
}

}  // namespace orvanta::cli
