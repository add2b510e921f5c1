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
  std::string ID;
  std::string Name;
  std::string Status;
  bool AcceptingJobs = false;
  std::int64_t MaxConcurrency = 0;
  std::int64_t CurrentConcurrency = 0;
  std::int64_t QueueDepth = 0;
  std::string Version;
  JSON Metadata;

  static constexpr auto jsonFields() {
    using R = cliWorker;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("status", &R::Status),
                      field("accepting_jobs", &R::AcceptingJobs),
                      field("max_concurrency", &R::MaxConcurrency),
                      field("current_concurrency", &R::CurrentConcurrency),
                      field("queue_depth", &R::QueueDepth),
                      field("version", &R::Version),
                      field("metadata", &R::Metadata)};
  }
};

struct cliWorkerOffer {
  std::string ID;
  std::string WorkerID;
  std::string Kind;
  std::string Name;
  std::string PublicID;
  std::string Model;
  std::string Endpoint;
  std::string Command;
  std::string Visibility;
  std::string Status;
  bool AcceptingJobs = false;
  std::int64_t MaxConcurrency = 0;
  JSON Pricing;

  static constexpr auto jsonFields() {
    using R = cliWorkerOffer;
    return std::tuple{field("id", &R::ID),
                      field("worker_id", &R::WorkerID),
                      field("kind", &R::Kind),
                      field("name", &R::Name),
                      field("public_id", &R::PublicID),
                      field("model", &R::Model),
                      field("endpoint", &R::Endpoint),
                      field("command", &R::Command),
                      field("visibility", &R::Visibility),
                      field("status", &R::Status),
                      field("accepting_jobs", &R::AcceptingJobs),
                      field("max_concurrency", &R::MaxConcurrency),
                      field("pricing", &R::Pricing)};
  }
};

struct cliWorkerJob {
  std::string ID;
  std::string WorkerID;
  std::string OfferID;
  std::string Status;
  JSON Input;
  JSON Output;
  JSON Usage;
  std::string Error;
  std::string LeaseID;
  std::string LeaseUntil;

  static constexpr auto jsonFields() {
    using R = cliWorkerJob;
    return std::tuple{field("id", &R::ID),
                      field("worker_id", &R::WorkerID),
                      field("offer_id", &R::OfferID),
                      field("status", &R::Status),
                      field("input", &R::Input),
                      field("output", &R::Output),
                      field("usage", &R::Usage),
                      field("error", &R::Error),
                      field("lease_id", &R::LeaseID),
                      field("lease_until", &R::LeaseUntil)};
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
