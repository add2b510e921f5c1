// The service manifest: one upstream HTTP API described as a dynamic service
// of the catalog, with its catalog fields, the configuration values and
// secrets the owner supplies on the platform, and its operations. Records
// list their members once (jsonFields) in the order they are written; the
// same lists drive reading JSON (names matched regardless of letter case) and
// YAML (names matched exactly).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/support/json_record.h"
#include "internal/support/rfc3339_time.h"

namespace orvanta::dynamicservice {

// One declared configuration value. A "default" that is a text beginning
// "http://" is refused when it feeds an execution URL.
struct EnvSpec {
  bool required = false;
  std::optional<JSON> default_;  // "default": any value
  std::string description;
  bool secret = false;  // must not be true: secrets go under "secrets"
  static constexpr auto jsonFields() {
    return std::tuple{
        omitEmpty("required", &EnvSpec::required), omitEmpty("default", &EnvSpec::default_),
        omitEmpty("description", &EnvSpec::description), omitEmpty("secret", &EnvSpec::secret)};
  }
};

// One declared secret; a manifest never holds a secret's value.
struct SecretSpec {
  bool required = false;
  std::string description;
  std::string inject_as;
  std::string scope;     // owner_managed (when empty), caller_byok or platform_managed
  std::string value;     // must be blank
  std::string default_;  // "default": must be blank
  std::string example;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("required", &SecretSpec::required),
                      omitEmpty("description", &SecretSpec::description),
                      omitEmpty("inject_as", &SecretSpec::inject_as),
                      omitEmpty("scope", &SecretSpec::scope),
                      omitEmpty("value", &SecretSpec::value),
                      omitEmpty("default", &SecretSpec::default_),
                      omitEmpty("example", &SecretSpec::example)};
  }
};

// How an operation calls its upstream (not the tool protocol's record of the
// same name). Header, query and body values may hold ${...} references.
struct ExecutionSpec {
  std::string type;    // "http" (also when empty)
  std::string method;  // POST when empty
  std::string url;
  JSON headers;        // map; names must be fixed texts
  JSON query;          // map
  JSON body_template;  // map
  std::int64_t timeout_ms = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("type", &ExecutionSpec::type),
                      field("method", &ExecutionSpec::method),
                      field("url", &ExecutionSpec::url),
                      omitEmpty("headers", &ExecutionSpec::headers),
                      omitEmpty("query", &ExecutionSpec::query),
                      omitEmpty("body_template", &ExecutionSpec::body_template),
                      omitEmpty("timeout_ms", &ExecutionSpec::timeout_ms)};
  }
};

struct ExampleSpec {
  std::string title;
  std::string description;
  JSON input;  // map
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("title", &ExampleSpec::title),
                      omitEmpty("description", &ExampleSpec::description),
                      omitEmpty("input", &ExampleSpec::input)};
  }
};

struct OperationPolicy {
  bool read_only = false;
  bool costly = false;
  bool side_effects = false;
  bool destructive = false;
  bool requires_confirmation = false;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("read_only", &OperationPolicy::read_only),
                      omitEmpty("costly", &OperationPolicy::costly),
                      omitEmpty("side_effects", &OperationPolicy::side_effects),
                      omitEmpty("destructive", &OperationPolicy::destructive),
                      omitEmpty("requires_confirmation", &OperationPolicy::requires_confirmation)};
  }
};

struct OperationSpec {
  std::string id;  // an operation slug: no dots
  std::string name;
  std::string description;
  std::string action;  // one of the action words, any case, blanks around allowed
  ExecutionSpec execution;
  JSON input_schema;  // map, required and non-empty; written as null when absent
  JSON output_schema;
  std::vector<ExampleSpec> examples;
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  OperationPolicy policy;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &OperationSpec::id),
                      field("name", &OperationSpec::name),
                      field("description", &OperationSpec::description),
                      field("action", &OperationSpec::action),
                      field("execution", &OperationSpec::execution),
                      field("input_schema", &OperationSpec::input_schema),
                      omitEmpty("output_schema", &OperationSpec::output_schema),
                      omitEmpty("examples", &OperationSpec::examples),
                      omitEmpty("aliases", &OperationSpec::aliases),
                      omitEmpty("tags", &OperationSpec::tags),
                      field("policy", &OperationSpec::policy)};
  }
};

// The price of a call. An absent `credits` differs from 0, which is written.
struct PricingSpec {
  std::string mode;  // for example "per_request"
  std::optional<double> credits;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("mode", &PricingSpec::mode),
                      omitEmpty("credits", &PricingSpec::credits)};
  }
};

// Cost acceptance, quotas and hosts for public use. The rate limit text is
// never parsed; only its being blank matters.
struct PublicServicePolicySpec {
  bool owner_accepted_upstream_cost = false;
  std::string per_caller_rate_limit;
  std::int64_t daily_invocation_cap = 0;
  std::int64_t monthly_invocation_cap = 0;
  std::vector<std::string> allowed_hosts;
  static constexpr auto jsonFields() {
    using P = PublicServicePolicySpec;
    return std::tuple{omitEmpty("owner_accepted_upstream_cost", &P::owner_accepted_upstream_cost),
                      omitEmpty("per_caller_rate_limit", &P::per_caller_rate_limit),
                      omitEmpty("daily_invocation_cap", &P::daily_invocation_cap),
                      omitEmpty("monthly_invocation_cap", &P::monthly_invocation_cap),
                      omitEmpty("allowed_hosts", &P::allowed_hosts)};
  }
};

// Everything of a manifest but its operations.
struct ManifestFields {
  std::string id;
  std::string name;
  std::string category;
  std::string description;
  std::optional<JSON> version;  // carried, never checked
  std::string visibility;       // private (when empty), tarvel_users or public
  std::string approval_status;  // draft (when empty), approved, restricted or disabled
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  std::map<std::string, EnvSpec> env;
  std::map<std::string, SecretSpec> secrets;
  std::string default_operation;
  PricingSpec pricing;
  PublicServicePolicySpec policy;
  JSON metadata;  // map, carried
};

// A manifest whose operations are held as `Operations`: a list, or a feed
// that hands each on as it is read (validating a large file).
template <class Operations>
struct ManifestOf : ManifestFields {
  Operations operations;
  // Members of the base are listed through it: the record is read and
  // written as one object, in this order.
  static constexpr auto jsonFields() {
    using M = ManifestOf;
    return std::tuple{field("id", &M::id),
                      field("name", &M::name),
                      field("category", &M::category),
                      field("description", &M::description),
                      omitEmpty("version", &M::version),
                      omitEmpty("visibility", &M::visibility),
                      omitEmpty("approval_status", &M::approval_status),
                      omitEmpty("aliases", &M::aliases),
                      omitEmpty("tags", &M::tags),
                      omitEmpty("env", &M::env),
                      omitEmpty("secrets", &M::secrets),
                      omitEmpty("default_operation", &M::default_operation),
                      field("operations", &M::operations),
                      field("pricing", &M::pricing),
                      field("policy", &M::policy),
                      omitEmpty("metadata", &M::metadata)};
  }
};

using Manifest = ManifestOf<std::vector<OperationSpec>>;
using OperationFeed = ItemFeed<OperationSpec>;

// A manifest as JSON: compact, or indented by two blanks, no final newline.
// Fails on a value JSON cannot hold (NaN, infinities).
Result<std::string> encodeManifest(const Manifest& manifest,
                                   JSONWriter::Style style = JSONWriter::Style::compact);

struct OperationSummary {
  std::string id;
  std::string action;
  std::string method;
  std::string url;
  std::string tool_id;
  std::string execution_ref;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &OperationSummary::id),
                      field("action", &OperationSummary::action),
                      field("method", &OperationSummary::method),
                      field("url", &OperationSummary::url),
                      field("tool_id", &OperationSummary::tool_id),
                      field("execution_ref", &OperationSummary::execution_ref)};
  }
};

// What validation returns; filled also when rules fail.
struct ValidationReport {
  std::string id;
  std::string name;
  std::string category;
  std::string visibility;
  std::string approval_status;
  std::string default_operation;
  std::string manifest_sha256;
  std::vector<OperationSummary> operations;
  std::vector<std::string> warnings;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &ValidationReport::id),
                      field("name", &ValidationReport::name),
                      field("category", &ValidationReport::category),
                      field("visibility", &ValidationReport::visibility),
                      field("approval_status", &ValidationReport::approval_status),
                      omitEmpty("default_operation", &ValidationReport::default_operation),
                      omitEmpty("manifest_sha256", &ValidationReport::manifest_sha256),
                      field("operations", &ValidationReport::operations),
                      omitEmpty("warnings", &ValidationReport::warnings)};
  }
};

// The platform's record of an uploaded dynamic service (read from replies).
struct ServiceRecord {
  std::string id;  // the platform's record id
  std::string service_id;
  std::string owner_account_id;
  std::string name;
  std::string category;
  std::string description;
  std::string visibility;
  std::string approval_status;
  Manifest manifest;
  std::string manifest_hash;
  std::optional<RFC3339Time> created_at;
  std::optional<RFC3339Time> updated_at;
  static constexpr auto jsonFields() {
    return std::tuple{field("id", &ServiceRecord::id),
                      field("service_id", &ServiceRecord::service_id),
                      field("owner_account_id", &ServiceRecord::owner_account_id),
                      field("name", &ServiceRecord::name),
                      field("category", &ServiceRecord::category),
                      field("description", &ServiceRecord::description),
                      field("visibility", &ServiceRecord::visibility),
                      field("approval_status", &ServiceRecord::approval_status),
                      field("manifest", &ServiceRecord::manifest),
                      field("manifest_hash", &ServiceRecord::manifest_hash),
                      omitEmpty("created_at", &ServiceRecord::created_at),
                      omitEmpty("updated_at", &ServiceRecord::updated_at)};
  }
};

struct ConfigStatusItem {
  std::string name;
  std::string kind;  // "env" or "secret"
  std::string scope;
  bool required = false;
  std::string status;  // "missing" for a value the owner has not set yet
  static constexpr auto jsonFields() {
    return std::tuple{
        field("name", &ConfigStatusItem::name), field("kind", &ConfigStatusItem::kind),
        field("scope", &ConfigStatusItem::scope), field("required", &ConfigStatusItem::required),
        field("status", &ConfigStatusItem::status)};
  }
};

// The configuration readiness of an uploaded service (read from replies).
struct ConfigStatus {
  std::string service_id;
  std::vector<ConfigStatusItem> items;
  bool ready = false;
  static constexpr auto jsonFields() {
    return std::tuple{field("service_id", &ConfigStatus::service_id),
                      field("items", &ConfigStatus::items), field("ready", &ConfigStatus::ready)};
  }
};

// "dynamic service not found": an unknown built-in template id.
Error ErrNotFound();
bool IsNotFound(const Error& error);

}  // namespace orvanta::dynamicservice
