// The service catalog's reply records: service cards with their operations,
// entry points and examples, and the scored hits of a catalog search. The
// platform writes them; the system only reads them, strictly: one member of
// the wrong type (a time that is not RFC 3339 text, a fractional integer)
// makes the whole reply unreadable. Texts are kept byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/foundation/types.h"
#include "internal/support/json_record.h"
#include "internal/support/rfc3339_time.h"
#include "internal/toolprotocol/protocol.h"

namespace orvanta::servicecatalog {

struct SafetyGateResult {
  std::string status;
  std::vector<std::string> reasons;
  std::string source;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("status", &SafetyGateResult::status),
                      omitEmpty("reasons", &SafetyGateResult::reasons),
                      omitEmpty("source", &SafetyGateResult::source)};
  }
};

// A way into a service; `command` is a ready-to-copy command line.
struct EntrypointRef {
  std::string type;
  std::string id;
  std::string method;
  std::string path;
  std::string command;
  static constexpr auto jsonFields() {
    return std::tuple{field("type", &EntrypointRef::type), omitEmpty("id", &EntrypointRef::id),
                      omitEmpty("method", &EntrypointRef::method),
                      omitEmpty("path", &EntrypointRef::path),
                      omitEmpty("command", &EntrypointRef::command)};
  }
};

struct ServiceExample {
  std::string query;
  std::string command;
  std::string description;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("query", &ServiceExample::query),
                      omitEmpty("command", &ServiceExample::command),
                      omitEmpty("description", &ServiceExample::description)};
  }
};

struct CatalogWarning {
  std::string source;
  std::string code;
  std::string message;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("source", &CatalogWarning::source),
                      field("code", &CatalogWarning::code),
                      field("message", &CatalogWarning::message)};
  }
};

struct FreshnessInfo {
  std::string source;
  std::string status;
  std::int64_t age_ms = 0;
  std::optional<RFC3339Time> last_refresh_at;
  std::optional<RFC3339Time> expires_at;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("source", &FreshnessInfo::source),
                      omitEmpty("status", &FreshnessInfo::status),
                      omitEmpty("age_ms", &FreshnessInfo::age_ms),
                      omitEmpty("last_refresh_at", &FreshnessInfo::last_refresh_at),
                      omitEmpty("expires_at", &FreshnessInfo::expires_at)};
  }
};

struct SearchQuality {
  double score = 0;
  std::string confidence;
  std::int64_t calls_recent = 0;
  double success_rate = 0;
  double failure_rate = 0;
  bool signals_missing = false;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("score", &SearchQuality::score),
                      omitEmpty("confidence", &SearchQuality::confidence),
                      omitEmpty("calls_recent", &SearchQuality::calls_recent),
                      omitEmpty("success_rate", &SearchQuality::success_rate),
                      omitEmpty("failure_rate", &SearchQuality::failure_rate),
                      omitEmpty("signals_missing", &SearchQuality::signals_missing)};
  }
};

// One callable operation of a service card. `action` stays as sent.
struct OperationRef {
  std::string id;
  std::string service_id;
  std::string category;
  foundation::Action action;
  std::string name;
  std::string description;
  std::string source_type;
  std::string source_id;
  std::string source_of_truth;
  std::string execution_ref;
  std::string tool_id;
  std::string capability_id;
  std::string provider;
  toolprotocol::ExecutionSpec execution;
  toolprotocol::PolicySpec policy;
  toolprotocol::AvailabilitySpec availability;
  std::vector<foundation::ResourceEffect> resource_effects;
  std::vector<std::string> tags;
  std::vector<std::string> aliases;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &OperationRef::id),
                      field("service_id", &OperationRef::service_id),
                      field("category", &OperationRef::category),
                      field("action", &OperationRef::action),
                      field("name", &OperationRef::name),
                      field("description", &OperationRef::description),
                      field("source_type", &OperationRef::source_type),
                      field("source_id", &OperationRef::source_id),
                      field("source_of_truth", &OperationRef::source_of_truth),
                      field("execution_ref", &OperationRef::execution_ref),
                      omitEmpty("tool_id", &OperationRef::tool_id),
                      omitEmpty("capability_id", &OperationRef::capability_id),
                      omitEmpty("provider", &OperationRef::provider),
                      field("execution", &OperationRef::execution),
                      field("policy", &OperationRef::policy),
                      field("availability", &OperationRef::availability),
                      omitEmpty("resource_effects", &OperationRef::resource_effects),
                      omitEmpty("tags", &OperationRef::tags),
                      omitEmpty("aliases", &OperationRef::aliases)};
  }
};

// One service. `diagnostics.default_operation`, when it is a text, names the
// default operation of a service with several operations.
struct ServiceCard {
  std::string id;
  std::string name;
  std::string category;
  std::string description;
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  std::string visibility;
  std::string provider;
  std::optional<SafetyGateResult> safety;
  JSON diagnostics;
  std::vector<EntrypointRef> entrypoints;
  std::vector<OperationRef> operations;
  std::vector<ServiceExample> examples;
  std::vector<std::string> related_services;
  std::optional<RFC3339Time> updated_at;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &ServiceCard::id),
                      field("name", &ServiceCard::name),
                      field("category", &ServiceCard::category),
                      field("description", &ServiceCard::description),
                      omitEmpty("aliases", &ServiceCard::aliases),
                      omitEmpty("tags", &ServiceCard::tags),
                      omitEmpty("visibility", &ServiceCard::visibility),
                      omitEmpty("provider", &ServiceCard::provider),
                      omitEmpty("safety", &ServiceCard::safety),
                      omitEmpty("diagnostics", &ServiceCard::diagnostics),
                      omitEmpty("entrypoints", &ServiceCard::entrypoints),
                      omitEmpty("operations", &ServiceCard::operations),
                      omitEmpty("examples", &ServiceCard::examples),
                      omitEmpty("related_services", &ServiceCard::related_services),
                      omitEmpty("updated_at", &ServiceCard::updated_at)};
  }
};

// The card's default operation: `diagnostics.default_operation` when it is a
// text, else empty (a number there is not a default operation).
std::string defaultOperation(const ServiceCard& card);

// One hit of a catalog search. Hits for app commands have ids beginning
// "app:" and matched operations of the form "app:<app id>.<command id>".
struct SearchResult {
  std::string id;
  std::string name;
  std::string category;
  std::string description;
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  std::string visibility;
  std::string provider;
  double score = 0;
  std::vector<std::string> matched_operations;
  std::vector<EntrypointRef> entrypoints;
  std::vector<CatalogWarning> warnings;
  std::optional<SearchQuality> quality;
  std::optional<FreshnessInfo> freshness;
  std::string safety_status;
  std::vector<std::string> safety_reasons;
  std::string availability_reason;
  JSON diagnostics;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &SearchResult::id),
                      field("name", &SearchResult::name),
                      field("category", &SearchResult::category),
                      field("description", &SearchResult::description),
                      omitEmpty("aliases", &SearchResult::aliases),
                      omitEmpty("tags", &SearchResult::tags),
                      omitEmpty("visibility", &SearchResult::visibility),
                      omitEmpty("provider", &SearchResult::provider),
                      field("score", &SearchResult::score),
                      omitEmpty("matched_operations", &SearchResult::matched_operations),
                      omitEmpty("entrypoints", &SearchResult::entrypoints),
                      omitEmpty("warnings", &SearchResult::warnings),
                      omitEmpty("quality", &SearchResult::quality),
                      omitEmpty("freshness", &SearchResult::freshness),
                      omitEmpty("safety_status", &SearchResult::safety_status),
                      omitEmpty("safety_reasons", &SearchResult::safety_reasons),
                      omitEmpty("availability_reason", &SearchResult::availability_reason),
                      omitEmpty("diagnostics", &SearchResult::diagnostics)};
  }
};

// The reply of GET /v1/services/<escaped id>. A null or absent `data` gives a
// card without id, which every reader treats as no card.
struct serviceCardEnvelope {
  ServiceCard data;
  static constexpr auto jsonFields() {
    return std::tuple{field("data", &serviceCardEnvelope::data)};
  }
};

// The reply of GET /v1/services/search.
struct serviceSearchEnvelope {
  std::vector<SearchResult> data;
  static constexpr auto jsonFields() {
    return std::tuple{field("data", &serviceSearchEnvelope::data)};
  }
};

// Reads a reply body; the error names the record that did not read.
Result<serviceCardEnvelope> decodeServiceCardEnvelope(std::string_view body);
Result<serviceSearchEnvelope> decodeServiceSearchEnvelope(std::string_view body);

}  // namespace orvanta::servicecatalog
