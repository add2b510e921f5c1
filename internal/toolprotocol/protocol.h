// The tool protocol's wire records: the tool descriptor and its parts, the
// result envelope and the progress event, and the inference of an input
// schema from an example input.
//
// Records write their members in declared order; free-form objects (inputs,
// schemas, contracts, data, meta) are held as JSON and written by JSONWriter
// with sorted member names. Reading follows ObjectReader: unknown members
// ignored, names matched regardless of letter case, null counting as absent,
// one member of the wrong type failing the whole reading. The records of the
// catalog list their members once (jsonFields), so a large catalog can be
// read straight from its text (json_record_scan.h).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/foundation/types.h"
#include "internal/support/json.h"
#include "internal/support/json_record.h"

namespace orvanta::toolprotocol {

// How a tool is executed. "http" and "workflow" are templated platform
// requests, "capability" or empty the capability invoke request, "local" a
// tool of the agent workspace that is only ever exported.
struct ExecutionSpec {
  std::string Type;                      // type, always
  std::string Method;                    // method, always; empty means POST
  std::string Path;                      // path, always
  std::string CapabilityID;              // capability_id
  std::vector<std::string> PathParams;   // path_params
  std::vector<std::string> QueryParams;  // query_params (carried)
  std::string BodyMode;                  // body_mode (carried)

  static constexpr auto jsonFields() {
    using R = ExecutionSpec;
    return std::tuple{field("type", &R::Type),
                      field("method", &R::Method),
                      field("path", &R::Path),
                      omitEmpty("capability_id", &R::CapabilityID),
                      omitEmpty("path_params", &R::PathParams),
                      omitEmpty("query_params", &R::QueryParams),
                      omitEmpty("body_mode", &R::BodyMode)};
  }
};

// How a tool's asynchronous job is polled. Paths are dotted paths into the
// reply's data; statuses are compared trimmed and lower-cased.
struct WaitSpec {
  bool Supported = false;                     // supported, always
  std::string PollMethod;                     // poll_method
  std::string PollPath;                       // poll_path
  std::vector<std::string> IDPaths;           // id_paths
  std::string StatusPath;                     // status_path
  std::vector<std::string> ResultPaths;       // result_paths
  std::vector<std::string> PendingStatuses;   // pending_statuses
  std::vector<std::string> TerminalStatuses;  // terminal_statuses
  std::vector<std::string> FailureStatuses;   // failure_statuses
  std::vector<std::string> ActionStatuses;    // action_statuses

  static constexpr auto jsonFields() {
    using R = WaitSpec;
    return std::tuple{field("supported", &R::Supported),
                      omitEmpty("poll_method", &R::PollMethod),
                      omitEmpty("poll_path", &R::PollPath),
                      omitEmpty("id_paths", &R::IDPaths),
                      omitEmpty("status_path", &R::StatusPath),
                      omitEmpty("result_paths", &R::ResultPaths),
                      omitEmpty("pending_statuses", &R::PendingStatuses),
                      omitEmpty("terminal_statuses", &R::TerminalStatuses),
                      omitEmpty("failure_statuses", &R::FailureStatuses),
                      omitEmpty("action_statuses", &R::ActionStatuses)};
  }
};

// Policy flags; carried, never interpreted.
struct PolicySpec {
  bool ReadOnly = false;                    // read_only
  bool Costly = false;                      // costly
  bool SideEffects = false;                 // side_effects
  bool Destructive = false;                 // destructive
  bool SecretBearing = false;               // secret_bearing
  bool RequiresConfirmation = false;        // requires_confirmation
  bool RequiresProviderConnection = false;  // requires_provider_connection
  std::string ProviderConnection;           // provider_connection
  bool PlatformManaged = false;             // platform_managed
  std::vector<std::string> Notes;           // notes

  static constexpr auto jsonFields() {
    using R = PolicySpec;
    return std::tuple{omitEmpty("read_only", &R::ReadOnly),
                      omitEmpty("costly", &R::Costly),
                      omitEmpty("side_effects", &R::SideEffects),
                      omitEmpty("destructive", &R::Destructive),
                      omitEmpty("secret_bearing", &R::SecretBearing),
                      omitEmpty("requires_confirmation", &R::RequiresConfirmation),
                      omitEmpty("requires_provider_connection", &R::RequiresProviderConnection),
                      omitEmpty("provider_connection", &R::ProviderConnection),
                      omitEmpty("platform_managed", &R::PlatformManaged),
                      omitEmpty("notes", &R::Notes)};
  }
};

// Whether a tool can be called now: an empty status or "available" lets a
// call run.
struct AvailabilitySpec {
  std::string Status;                     // status
  std::string Reason;                     // reason
  std::vector<std::string> Requirements;  // requirements

  static constexpr auto jsonFields() {
    using R = AvailabilitySpec;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("reason", &R::Reason),
                      omitEmpty("requirements", &R::Requirements)};
  }
};

struct NextAction {
  std::string ToolID;       // tool_id
  std::string Command;      // command
  std::string Description;  // description

  static constexpr auto jsonFields() {
    using R = NextAction;
    return std::tuple{omitEmpty("tool_id", &R::ToolID), omitEmpty("command", &R::Command),
                      omitEmpty("description", &R::Description)};
  }
};

struct OutputSpec {
  std::vector<NextAction> Next;  // next

  static constexpr auto jsonFields() { return std::tuple{omitEmpty("next", &OutputSpec::Next)}; }
};

struct ToolExample {
  std::string Name;         // name
  std::string Description;  // description
  JSON Input;               // input (object)

  static constexpr auto jsonFields() {
    using R = ToolExample;
    return std::tuple{omitEmpty("name", &R::Name), omitEmpty("description", &R::Description),
                      omitEmpty("input", &R::Input)};
  }
};

struct RuntimeEnvSpec {
  std::string Description;  // description, always
  bool Secret = false;      // secret
  bool ServerOnly = false;  // server_only
  std::string InjectedBy;   // injected_by

  static constexpr auto jsonFields() {
    using R = RuntimeEnvSpec;
    return std::tuple{field("description", &R::Description), omitEmpty("secret", &R::Secret),
                      omitEmpty("server_only", &R::ServerOnly),
                      omitEmpty("injected_by", &R::InjectedBy)};
  }
};

// One tool descriptor of the platform's catalog.
struct ToolSpec {
  std::string ID;                                           // id, always
  std::string Name;                                         // name, always
  std::string Kind;                                         // kind, always
  std::string Provider;                                     // provider, always
  std::string Description;                                  // description, always
  std::string Endpoint;                                     // endpoint
  std::string Method;                                       // method
  std::string ServiceID;                                    // service_id
  std::string Category;                                     // category
  std::vector<std::string> Aliases;                         // aliases
  foundation::Action Action;                                // action
  std::vector<std::string> Tags;                            // tags
  std::string Pricing;                                      // pricing
  std::optional<double> CostCredits;                        // cost_credits (absent differs from 0)
  JSON Input;                                               // input
  JSON InputExample;                                        // input_example
  JSON InputSchema;                                         // input_schema
  JSON InputContract;                                       // input_contract
  JSON OutputContract;                                      // output_contract
  JSON ErrorContract;                                       // error_contract
  std::map<std::string, RuntimeEnvSpec> RuntimeEnv;         // runtime_env
  std::vector<std::string> SecretPolicy;                    // secret_policy
  std::vector<ToolExample> Examples;                        // examples
  std::vector<std::string> GeneratedAppUsageNotes;          // generated_app_usage_notes
  bool SideEffects = false;                                 // side_effects
  bool RequiresConfirmation = false;                        // requires_confirmation
  PolicySpec Policy;                                        // policy, always
  AvailabilitySpec Availability;                            // availability, always
  std::vector<foundation::ResourceEffect> ResourceEffects;  // resource_effects
  ExecutionSpec Execution;                                  // execution, always
  WaitSpec Wait;                                            // wait, always
  OutputSpec Output;                                        // output, always

  static constexpr auto jsonFields() {
    using R = ToolSpec;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("kind", &R::Kind),
                      field("provider", &R::Provider),
                      field("description", &R::Description),
                      omitEmpty("endpoint", &R::Endpoint),
                      omitEmpty("method", &R::Method),
                      omitEmpty("service_id", &R::ServiceID),
                      omitEmpty("category", &R::Category),
                      omitEmpty("aliases", &R::Aliases),
                      omitEmpty("action", &R::Action),
                      omitEmpty("tags", &R::Tags),
                      omitEmpty("pricing", &R::Pricing),
                      omitEmpty("cost_credits", &R::CostCredits),
                      omitEmpty("input", &R::Input),
                      omitEmpty("input_example", &R::InputExample),
                      omitEmpty("input_schema", &R::InputSchema),
                      omitEmpty("input_contract", &R::InputContract),
                      omitEmpty("output_contract", &R::OutputContract),
                      omitEmpty("error_contract", &R::ErrorContract),
                      omitEmpty("runtime_env", &R::RuntimeEnv),
                      omitEmpty("secret_policy", &R::SecretPolicy),
                      omitEmpty("examples", &R::Examples),
                      omitEmpty("generated_app_usage_notes", &R::GeneratedAppUsageNotes),
                      omitEmpty("side_effects", &R::SideEffects),
                      omitEmpty("requires_confirmation", &R::RequiresConfirmation),
                      field("policy", &R::Policy),
                      field("availability", &R::Availability),
                      omitEmpty("resource_effects", &R::ResourceEffects),
                      field("execution", &R::Execution),
                      field("wait", &R::Wait),
                      field("output", &R::Output)};
  }
};

struct ToolError {
  std::string Code;                // code, always
  std::string Message;             // message, always
  std::vector<std::string> Hints;  // hints

  static constexpr auto jsonFields() {
    using R = ToolError;
    return std::tuple{field("code", &R::Code), field("message", &R::Message),
                      omitEmpty("hints", &R::Hints)};
  }
};

// The one-line result that the tool commands print with --json.
struct ToolEnvelope {
  bool OK = false;                 // ok, always
  std::string ToolID;              // tool_id
  std::string Status;              // status
  std::optional<JSON> Data;        // data: any value; left out only when absent
  std::optional<ToolError> Error;  // error
  std::vector<NextAction> Next;    // next
  JSON Meta;                       // meta (object)

  static constexpr auto jsonFields() {
    using R = ToolEnvelope;
    return std::tuple{field("ok", &R::OK),
                      omitEmpty("tool_id", &R::ToolID),
                      omitEmpty("status", &R::Status),
                      omitEmpty("data", &R::Data),
                      omitEmpty("error", &R::Error),
                      omitEmpty("next", &R::Next),
                      omitEmpty("meta", &R::Meta)};
  }
};

// One progress event of an awaited tool call.
struct ToolEvent {
  std::string Event;         // event, always
  std::string ToolID;        // tool_id
  std::string ID;            // id: the job id
  std::string Status;        // status
  std::optional<JSON> Data;  // data
  JSON Meta;                 // meta (object)
  std::string Error;         // error

  static constexpr auto jsonFields() {
    using R = ToolEvent;
    return std::tuple{field("event", &R::Event),    omitEmpty("tool_id", &R::ToolID),
                      omitEmpty("id", &R::ID),      omitEmpty("status", &R::Status),
                      omitEmpty("data", &R::Data),  omitEmpty("meta", &R::Meta),
                      omitEmpty("error", &R::Error)};
  }
};

void writeJSON(JSONWriter& w, const ExecutionSpec& record);
void writeJSON(JSONWriter& w, const WaitSpec& record);
void writeJSON(JSONWriter& w, const PolicySpec& record);
void writeJSON(JSONWriter& w, const AvailabilitySpec& record);
void writeJSON(JSONWriter& w, const NextAction& record);
void writeJSON(JSONWriter& w, const OutputSpec& record);
void writeJSON(JSONWriter& w, const ToolExample& record);
void writeJSON(JSONWriter& w, const RuntimeEnvSpec& record);
void writeJSON(JSONWriter& w, const ToolSpec& record);
void writeJSON(JSONWriter& w, const ToolError& record);
void writeJSON(JSONWriter& w, const ToolEnvelope& record);
void writeJSON(JSONWriter& w, const ToolEvent& record);

bool readJSON(const JSON& value, ExecutionSpec& record);
bool readJSON(const JSON& value, WaitSpec& record);
bool readJSON(const JSON& value, PolicySpec& record);
bool readJSON(const JSON& value, AvailabilitySpec& record);
bool readJSON(const JSON& value, NextAction& record);
bool readJSON(const JSON& value, OutputSpec& record);
bool readJSON(const JSON& value, ToolExample& record);
bool readJSON(const JSON& value, RuntimeEnvSpec& record);
bool readJSON(const JSON& value, ToolSpec& record);
bool readJSON(const JSON& value, ToolError& record);
bool readJSON(const JSON& value, ToolEnvelope& record);
bool readJSON(const JSON& value, ToolEvent& record);

// Schema inference. Once an example has been read from JSON text its numbers
// cannot tell 5 from 5.0, so every number of such an example is "number".
// An example the program builds itself (the local tools' examples) says
// "this is a whole number" by holding it as a JSON integer (JSON(120)), and
// only there does an integer give "integer"; a JSON double stays "number".
enum class ExampleNumbers { readFromJSON, builtByProgram };

// {"type":"object","properties":...,"additionalProperties":true} for an
// example input object; null (absent) or a non-object counts as {}. Member
// names are trimmed and blank ones skipped.
JSON JSONSchemaFromExample(const JSON& example,
                           ExampleNumbers numbers = ExampleNumbers::readFromJSON);

}  // namespace orvanta::toolprotocol
