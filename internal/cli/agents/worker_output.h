// The worker replies (the registered worker, its offers, leased jobs) and
// the renderers of the worker commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/support/console.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct cliWorker {
  std::string id;
  std::string name;
  std::string status;
  bool accepting_jobs = false;
  std::int64_t max_concurrency = 0;
  std::int64_t current_concurrency = 0;
  std::int64_t queue_depth = 0;
  std::string version;
  Json metadata;

  static constexpr auto jsonFields() {
    using R = cliWorker;
    return std::tuple{field("id", &R::id),
                      field("name", &R::name),
                      field("status", &R::status),
                      field("accepting_jobs", &R::accepting_jobs),
                      field("max_concurrency", &R::max_concurrency),
                      field("current_concurrency", &R::current_concurrency),
                      field("queue_depth", &R::queue_depth),
                      field("version", &R::version),
                      field("metadata", &R::metadata)};
  }
};

struct cliWorkerOffer {
  std::string id;
  std::string worker_id;
  std::string kind;
  std::string name;
  std::string public_id;
  std::string model;
  std::string endpoint;
  std::string command;
  std::string visibility;
  std::string status;
  bool accepting_jobs = false;
  std::int64_t max_concurrency = 0;
  Json pricing;

  static constexpr auto jsonFields() {
    using R = cliWorkerOffer;
    return std::tuple{field("id", &R::id),
                      field("worker_id", &R::worker_id),
                      field("kind", &R::kind),
                      field("name", &R::name),
                      field("public_id", &R::public_id),
                      field("model", &R::model),
                      field("endpoint", &R::endpoint),
                      field("command", &R::command),
                      field("visibility", &R::visibility),
                      field("status", &R::status),
                      field("accepting_jobs", &R::accepting_jobs),
                      field("max_concurrency", &R::max_concurrency),
                      field("pricing", &R::pricing)};
  }
};

struct cliWorkerJob {
  std::string id;
  std::string worker_id;
  std::string offer_id;
  std::string status;
  Json input;
  Json output;
  Json usage;
  std::string error;
  std::string lease_id;
  std::string lease_until;

  static constexpr auto jsonFields() {
    using R = cliWorkerJob;
    return std::tuple{field("id", &R::id),
                      field("worker_id", &R::worker_id),
                      field("offer_id", &R::offer_id),
                      field("status", &R::status),
                      field("input", &R::input),
                      field("output", &R::output),
                      field("usage", &R::usage),
                      field("error", &R::error),
                      field("lease_id", &R::lease_id),
                      field("lease_until", &R::lease_until)};
  }
};

// What `worker start` reports once registered: "worker %s online" and
// "offer %s (%s) %s", or with json both records in one indented object.
Status printWorkerStartReport(Console& console, const cliWorker& worker,
                              const cliWorkerOffer& offer, bool json);

// One line per offer of the reply, "No worker offers found" for none; a
// reply that is not a list of offers is the error.
Status printWorkerOffers(Console& console, std::string_view body);

// The waited form ({job, output}) or the queued form (a bare job) of an
// invoke reply as text; nothing for any other shape.
std::optional<std::string> formatWorkerInvokeResponse(std::string_view body);
void printWorkerInvokeResponse(Console& console, std::string_view body, bool json);

}  // namespace orvanta::cli
