/*
 * Turns worker replies into console text: the start report, the tab-separated offer list, and the
 * invoke reply in its waited or queued form. printWorkerInvokeResponse hands
 * formatWorkerInvokeResponse to printRendered, together with the raw body and the json flag. The
 * formatter returns nothing for shapes it does not know. Both job formatters share the headline
 * and trim trailing newlines from the text they build.
 */
#include "internal/cli/agents/worker_output.h"

#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// The waited form of an invoke reply.
struct cliWorkerInvokeResult {
  cliWorkerJob Job;
  JSON Output;

  // Maps the "job" and "output" members. A bare job read into this record leaves Job.ID empty,
  // which is how the two forms are told apart.
  static constexpr auto jsonFields() {
    using R = cliWorkerInvokeResult;
    return std::tuple{field("job", &R::Job), field("output", &R::Output)};
  }
};

std::string jobHeadline(const cliWorkerJob& job) {
  return "Worker job " + job.ID + " " + job.Status + "\n";
}

std::optional<std::string> formatWaitedJob(const cliWorkerInvokeResult& result) {
  const cliWorkerJob& job = result.Job;
  std::string text = jobHeadline(job);
  writeField(text, "offer", job.OfferID);
  writeField(text, "worker", job.WorkerID);
  writeField(text, "error", job.Error);
  // A null top-level output falls back to the job's own output, as with a failed job that carries
  // it.
  const JSON& output = result.Output.is_null() ? job.Output : result.Output;
  // Only a non-empty object prints an output block; {} and scalars show just the headline and
  // fields.
  if (output.is_object() && !output.empty()) {
    JSONWriter w(JSONWriter::Style::indented);
    w.value(output);
    auto written = w.finish();
    // A failed write makes the whole reply unrecognised rather than printing a partial block.
    if (!written) return std::nullopt;
    text += "output:\n" + *written + "\n";
  }
  return trimTrailingNewlines(text);
}

std::string formatQueuedJob(const cliWorkerJob& job) {
  std::string text = jobHeadline(job);
  writeField(text, "offer", job.OfferID);
  writeField(text, "worker", job.WorkerID);
  writeField(text, "lease_until", job.LeaseUntil);
  return trimTrailingNewlines(text);
}

}  // namespace

Status printWorkerStartReport(Console& console, const cliWorker& worker,
                              const cliWorkerOffer& offer, bool json) {
  if (json) {
    JSONWriter w(JSONWriter::Style::indented);
    w.beginObject().key("offer");
    writeRecord(w, offer);
    w.key("worker");
    writeRecord(w, worker);
    w.endObject();
    ORV_ASSIGN_OR_RETURN(std::string text, w.finish());
    console.outBytes(text + "\n");
    return okStatus();
  }
  console.out("worker " + worker.ID + " online\n");
  // An offer without a public id is shown by its id.
  console.out("offer " + firstNonEmpty({offer.PublicID, offer.ID}) + " (" + offer.Kind + ") " +
              offer.Visibility + "\n");
  return okStatus();
}

Status printWorkerOffers(Console& console, std::string_view body) {
  // Decoding fails when data is not a list of offer records, so nothing is printed for such a
  // reply.
  ORV_ASSIGN_OR_RETURN(std::vector<cliWorkerOffer> offers,
                       decodeData<std::vector<cliWorkerOffer>>(body));
  if (offers.empty()) {
    console.out("No worker offers found\n");
    return okStatus();
  }
  std::string text;
  for (const cliWorkerOffer& offer : offers) {
    text += firstNonEmpty({offer.PublicID, offer.ID}) + "\t" + offer.Kind + "\t" + offer.Status +
            "\t" + offer.Visibility + "\t" + offer.Name + "\n";
  }
  console.out(text);
  return okStatus();
}

std::optional<std::string> formatWorkerInvokeResponse(std::string_view body) {
  auto data = decodeData<JSON>(body);
  if (!data) return std::nullopt;
  cliWorkerInvokeResult waited;
  // The waited form is tried first. A bare job has no "job" member, so Job.ID stays empty and the
  // queued form is tried next. Either form needs a non-empty id to count.
  if (readRecord(*data, waited) && !waited.Job.ID.empty()) return formatWaitedJob(waited);
  cliWorkerJob queued;
  if (readRecord(*data, queued) && !queued.ID.empty()) return formatQueuedJob(queued);
  return std::nullopt;
}

void printWorkerInvokeResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatWorkerInvokeResponse);
}

}  // namespace orvanta::cli
