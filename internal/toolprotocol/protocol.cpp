#include "internal/toolprotocol/protocol.h"

#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::toolprotocol {
namespace {

template <class R>
void writeRecords(JsonWriter& w, std::string_view name, const std::vector<R>& records) {
  if (records.empty()) return;
  w.key(name).beginArray();
  for (const R& record : records) writeJson(w, record);
  w.endArray();
}

template <class R>
void writeRecord(JsonWriter& w, std::string_view name, const R& record) {
  w.key(name);
  writeJson(w, record);
}

// A member holding any JSON value, left out only when there is none.
void writeAny(JsonWriter& w, std::string_view name, const std::optional<Json>& value) {
  if (value) w.member(name, *value);
}

// Reads an optional nested record: absent or null leaves it absent.
template <class R>
bool readOptionalRecord(const std::optional<Json>& raw, std::optional<R>& out) {
  if (!raw) return true;
  R record{};
  if (!readJson(*raw, record)) return false;
  out = std::move(record);
  return true;
}

}  // namespace

void writeJson(JsonWriter& w, const ExecutionSpec& r) {
  w.beginObject()
      .member("type", r.Type)
      .member("method", r.Method)
      .member("path", r.Path)
      .memberOmitEmpty("capability_id", r.CapabilityID)
      .memberOmitEmpty("path_params", r.PathParams)
      .memberOmitEmpty("query_params", r.QueryParams)
      .memberOmitEmpty("body_mode", r.BodyMode)
      .endObject();
}

bool readJson(const Json& value, ExecutionSpec& r) {
  return ObjectReader(value)
      .text("type", r.Type)
      .text("method", r.Method)
      .text("path", r.Path)
      .text("capability_id", r.CapabilityID)
      .texts("path_params", r.PathParams)
      .texts("query_params", r.QueryParams)
      .text("body_mode", r.BodyMode)
      .ok();
}

void writeJson(JsonWriter& w, const WaitSpec& r) {
  w.beginObject()
      .member("supported", r.Supported)
      .memberOmitEmpty("poll_method", r.PollMethod)
      .memberOmitEmpty("poll_path", r.PollPath)
      .memberOmitEmpty("id_paths", r.IDPaths)
      .memberOmitEmpty("status_path", r.StatusPath)
      .memberOmitEmpty("result_paths", r.ResultPaths)
      .memberOmitEmpty("pending_statuses", r.PendingStatuses)
      .memberOmitEmpty("terminal_statuses", r.TerminalStatuses)
      .memberOmitEmpty("failure_statuses", r.FailureStatuses)
      .memberOmitEmpty("action_statuses", r.ActionStatuses)
      .endObject();
}

bool readJson(const Json& value, WaitSpec& r) {
  return ObjectReader(value)
      .flag("supported", r.Supported)
      .text("poll_method", r.PollMethod)
      .text("poll_path", r.PollPath)
      .texts("id_paths", r.IDPaths)
      .text("status_path", r.StatusPath)
      .texts("result_paths", r.ResultPaths)
      .texts("pending_statuses", r.PendingStatuses)
      .texts("terminal_statuses", r.TerminalStatuses)
      .texts("failure_statuses", r.FailureStatuses)
      .texts("action_statuses", r.ActionStatuses)
      .ok();
}

void writeJson(JsonWriter& w, const PolicySpec& r) {
  w.beginObject()
      .memberOmitEmpty("read_only", r.ReadOnly)
      .memberOmitEmpty("costly", r.Costly)
      .memberOmitEmpty("side_effects", r.SideEffects)
      .memberOmitEmpty("destructive", r.Destructive)
      .memberOmitEmpty("secret_bearing", r.SecretBearing)
      .memberOmitEmpty("requires_confirmation", r.RequiresConfirmation)
      .memberOmitEmpty("requires_provider_connection", r.RequiresProviderConnection)
      .memberOmitEmpty("provider_connection", r.ProviderConnection)
      .memberOmitEmpty("platform_managed", r.PlatformManaged)
      .memberOmitEmpty("notes", r.Notes)
      .endObject();
}

bool readJson(const Json& value, PolicySpec& r) {
  return ObjectReader(value)
      .flag("read_only", r.ReadOnly)
      .flag("costly", r.Costly)
      .flag("side_effects", r.SideEffects)
      .flag("destructive", r.Destructive)
      .flag("secret_bearing", r.SecretBearing)
      .flag("requires_confirmation", r.RequiresConfirmation)
      .flag("requires_provider_connection", r.RequiresProviderConnection)
      .text("provider_connection", r.ProviderConnection)
      .flag("platform_managed", r.PlatformManaged)
      .texts("notes", r.Notes)
      .ok();
}

void writeJson(JsonWriter& w, const AvailabilitySpec& r) {
  w.beginObject()
      .memberOmitEmpty("status", r.Status)
      .memberOmitEmpty("reason", r.Reason)
      .memberOmitEmpty("requirements", r.Requirements)
      .endObject();
}

bool readJson(const Json& value, AvailabilitySpec& r) {
  return ObjectReader(value)
      .text("status", r.Status)
      .text("reason", r.Reason)
      .texts("requirements", r.Requirements)
      .ok();
}

void writeJson(JsonWriter& w, const NextAction& r) {
  w.beginObject()
      .memberOmitEmpty("tool_id", r.ToolID)
      .memberOmitEmpty("command", r.Command)
      .memberOmitEmpty("description", r.Description)
      .endObject();
}

bool readJson(const Json& value, NextAction& r) {
  return ObjectReader(value)
      .text("tool_id", r.ToolID)
      .text("command", r.Command)
      .text("description", r.Description)
      .ok();
}

void writeJson(JsonWriter& w, const OutputSpec& r) {
  w.beginObject();
  writeRecords(w, "next", r.Next);
  w.endObject();
}

bool readJson(const Json& value, OutputSpec& r) {
  return ObjectReader(value).records("next", r.Next).ok();
}

void writeJson(JsonWriter& w, const ToolExample& r) {
  w.beginObject()
      .memberOmitEmpty("name", r.Name)
      .memberOmitEmpty("description", r.Description)
      .memberOmitEmpty("input", r.Input)
      .endObject();
}

bool readJson(const Json& value, ToolExample& r) {
  return ObjectReader(value)
      .text("name", r.Name)
      .text("description", r.Description)
      .object("input", r.Input)
      .ok();
}

void writeJson(JsonWriter& w, const RuntimeEnvSpec& r) {
  w.beginObject()
      .member("description", r.Description)
      .memberOmitEmpty("secret", r.Secret)
      .memberOmitEmpty("server_only", r.ServerOnly)
      .memberOmitEmpty("injected_by", r.InjectedBy)
      .endObject();
}

bool readJson(const Json& value, RuntimeEnvSpec& r) {
  return ObjectReader(value)
      .text("description", r.Description)
      .flag("secret", r.Secret)
      .flag("server_only", r.ServerOnly)
      .text("injected_by", r.InjectedBy)
      .ok();
}

namespace {

void writeRuntimeEnv(JsonWriter& w, const std::map<std::string, RuntimeEnvSpec>& env) {
  if (env.empty()) return;
  w.key("runtime_env").beginObject();
  for (const auto& [name, spec] : env) writeRecord(w, name, spec);  // std::map: sorted names
  w.endObject();
}

}  // namespace

void writeJson(JsonWriter& w, const ToolSpec& r) {
  w.beginObject()
      .member("id", r.ID)
      .member("name", r.Name)
      .member("kind", r.Kind)
      .member("provider", r.Provider)
      .member("description", r.Description)
      .memberOmitEmpty("endpoint", r.Endpoint)
      .memberOmitEmpty("method", r.Method)
      .memberOmitEmpty("service_id", r.ServiceID)
      .memberOmitEmpty("category", r.Category)
      .memberOmitEmpty("aliases", r.Aliases)
      .memberOmitEmpty("action", r.Action)
      .memberOmitEmpty("tags", r.Tags)
      .memberOmitEmpty("pricing", r.Pricing)
      .memberOmitEmpty("cost_credits", r.CostCredits)
      .memberOmitEmpty("input", r.Input)
      .memberOmitEmpty("input_example", r.InputExample)
      .memberOmitEmpty("input_schema", r.InputSchema)
      .memberOmitEmpty("input_contract", r.InputContract)
      .memberOmitEmpty("output_contract", r.OutputContract)
      .memberOmitEmpty("error_contract", r.ErrorContract);
  writeRuntimeEnv(w, r.RuntimeEnv);
  w.memberOmitEmpty("secret_policy", r.SecretPolicy);
  writeRecords(w, "examples", r.Examples);
  w.memberOmitEmpty("generated_app_usage_notes", r.GeneratedAppUsageNotes)
      .memberOmitEmpty("side_effects", r.SideEffects)
      .memberOmitEmpty("requires_confirmation", r.RequiresConfirmation);
  writeRecord(w, "policy", r.Policy);
  writeRecord(w, "availability", r.Availability);
  writeRecords(w, "resource_effects", r.ResourceEffects);
  writeRecord(w, "execution", r.Execution);
  writeRecord(w, "wait", r.Wait);
  writeRecord(w, "output", r.Output);
  w.endObject();
}

bool readJson(const Json& value, ToolSpec& r) {
  return ObjectReader(value)
      .text("id", r.ID)
      .text("name", r.Name)
      .text("kind", r.Kind)
      .text("provider", r.Provider)
      .text("description", r.Description)
      .text("endpoint", r.Endpoint)
      .text("method", r.Method)
      .text("service_id", r.ServiceID)
      .text("category", r.Category)
      .texts("aliases", r.Aliases)
      .text("action", r.Action)
      .texts("tags", r.Tags)
      .text("pricing", r.Pricing)
      .optionalNumber("cost_credits", r.CostCredits)
      .object("input", r.Input)
      .object("input_example", r.InputExample)
      .object("input_schema", r.InputSchema)
      .object("input_contract", r.InputContract)
      .object("output_contract", r.OutputContract)
      .object("error_contract", r.ErrorContract)
      .recordMap("runtime_env", r.RuntimeEnv)
      .texts("secret_policy", r.SecretPolicy)
      .records("examples", r.Examples)
      .texts("generated_app_usage_notes", r.GeneratedAppUsageNotes)
      .flag("side_effects", r.SideEffects)
      .flag("requires_confirmation", r.RequiresConfirmation)
      .record("policy", r.Policy)
      .record("availability", r.Availability)
      .records("resource_effects", r.ResourceEffects)
      .record("execution", r.Execution)
      .record("wait", r.Wait)
      .record("output", r.Output)
      .ok();
}

void writeJson(JsonWriter& w, const ToolError& r) {
  w.beginObject()
      .member("code", r.Code)
      .member("message", r.Message)
      .memberOmitEmpty("hints", r.Hints)
      .endObject();
}

bool readJson(const Json& value, ToolError& r) {
  return ObjectReader(value)
      .text("code", r.Code)
      .text("message", r.Message)
      .texts("hints", r.Hints)
      .ok();
}

void writeJson(JsonWriter& w, const ToolEnvelope& r) {
  w.beginObject()
      .member("ok", r.OK)
      .memberOmitEmpty("tool_id", r.ToolID)
      .memberOmitEmpty("status", r.Status);
  writeAny(w, "data", r.Data);
  if (r.Error) writeRecord(w, "error", *r.Error);
  writeRecords(w, "next", r.Next);
  w.memberOmitEmpty("meta", r.Meta).endObject();
}

bool readJson(const Json& value, ToolEnvelope& r) {
  std::optional<Json> error;
  bool ok = ObjectReader(value)
                .flag("ok", r.OK)
                .text("tool_id", r.ToolID)
                .text("status", r.Status)
                .any("data", r.Data)
                .any("error", error)
                .records("next", r.Next)
                .object("meta", r.Meta)
                .ok();
  return ok && readOptionalRecord(error, r.Error);
}

void writeJson(JsonWriter& w, const ToolEvent& r) {
  w.beginObject()
      .member("event", r.Event)
      .memberOmitEmpty("tool_id", r.ToolID)
      .memberOmitEmpty("id", r.ID)
      .memberOmitEmpty("status", r.Status);
  writeAny(w, "data", r.Data);
  w.memberOmitEmpty("meta", r.Meta).memberOmitEmpty("error", r.Error).endObject();
}

bool readJson(const Json& value, ToolEvent& r) {
  return ObjectReader(value)
      .text("event", r.Event)
      .text("tool_id", r.ToolID)
      .text("id", r.ID)
      .text("status", r.Status)
      .any("data", r.Data)
      .object("meta", r.Meta)
      .text("error", r.Error)
      .ok();
}

namespace {

// One value still to be described, and the schema slot it fills.
struct SchemaTask {
  const Json* value;
  Json* slot;
};

// Fills the slot with the schema of the value; a list or object leaves its
// members' schemas to further tasks. Inference walks an explicit stack, so an
// example nested thousands of levels deep costs no call stack.
void describe(const SchemaTask& task, ExampleNumbers numbers, std::vector<SchemaTask>& pending) {
  static const Json none;
  const Json& value = *task.value;
  Json& slot = *task.slot;
  switch (value.type()) {
    case Json::value_t::null:
      slot = Json{{"type", "string"}};
      return;
    case Json::value_t::string:
      slot = Json{{"type", "string"}, {"example", value}};
      return;
    case Json::value_t::boolean:
      slot = Json{{"type", "boolean"}};
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      slot = Json{{"type", numbers == ExampleNumbers::builtByProgram ? "integer" : "number"}};
      return;
    case Json::value_t::number_float:
      slot = Json{{"type", "number"}};
      return;
    case Json::value_t::array:
      slot = Json{{"type", "array"}, {"items", nullptr}};
      pending.push_back({value.empty() ? &none : &value.front(), &slot["items"]});
      return;
    case Json::value_t::object: {
      slot =
          Json{{"type", "object"}, {"properties", Json::object()}, {"additionalProperties", true}};
      Json& properties = slot["properties"];
      for (auto it = value.begin(); it != value.end(); ++it) properties[it.key()] = nullptr;
      // Slots are taken only once the object has all its members.
      for (auto it = value.begin(); it != value.end(); ++it) {
        pending.push_back({&it.value(), &properties[it.key()]});
      }
      return;
    }
    default:
      slot = Json{{"type", "string"}, {"example", plainValue(value)}};
      return;
  }
}

void describeAll(std::vector<SchemaTask> pending, ExampleNumbers numbers) {
  while (!pending.empty()) {
    SchemaTask task = pending.back();
    pending.pop_back();
    describe(task, numbers, pending);
  }
}

}  // namespace

Json schemaForValue(const Json& value, ExampleNumbers numbers) {
  Json schema;
  describeAll({{&value, &schema}}, numbers);
  return schema;
}

Json JSONSchemaFromExample(const Json& example, ExampleNumbers numbers) {
  Json schema{{"type", "object"}, {"properties", Json::object()}, {"additionalProperties", true}};
  Json& properties = schema["properties"];
  std::vector<std::pair<const Json*, std::string>> members;
  if (example.is_object()) {
    for (auto it = example.begin(); it != example.end(); ++it) {
      std::string name = trimSpace(it.key());
      if (name.empty()) continue;
      properties[name] = nullptr;  // of two names that trim alike, one wins
      members.emplace_back(&it.value(), std::move(name));
    }
  }
  std::vector<SchemaTask> pending;
  for (const auto& [value, name] : members) pending.push_back({value, &properties[name]});
  describeAll(std::move(pending), numbers);
  return schema;
}

}  // namespace orvanta::toolprotocol
