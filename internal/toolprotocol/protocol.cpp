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

// The catalog's records read and write through their field lists.
#define ORV_LISTED_RECORD_JSON(Record)                                                 \
  void writeJson(JsonWriter& w, const Record& r) { orvanta::writeJson<Record>(w, r); } \
  bool readJson(const Json& value, Record& r) { return orvanta::readJson<Record>(value, r); }

ORV_LISTED_RECORD_JSON(ExecutionSpec)
ORV_LISTED_RECORD_JSON(WaitSpec)
ORV_LISTED_RECORD_JSON(PolicySpec)
ORV_LISTED_RECORD_JSON(AvailabilitySpec)
ORV_LISTED_RECORD_JSON(NextAction)
ORV_LISTED_RECORD_JSON(OutputSpec)
ORV_LISTED_RECORD_JSON(ToolExample)
ORV_LISTED_RECORD_JSON(RuntimeEnvSpec)
ORV_LISTED_RECORD_JSON(ToolSpec)

#undef ORV_LISTED_RECORD_JSON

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
