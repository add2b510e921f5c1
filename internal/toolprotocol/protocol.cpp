#include "internal/toolprotocol/protocol.h"

#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::toolprotocol {

// The records read and write through their field lists.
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
ORV_LISTED_RECORD_JSON(ToolError)
ORV_LISTED_RECORD_JSON(ToolEnvelope)
ORV_LISTED_RECORD_JSON(ToolEvent)

#undef ORV_LISTED_RECORD_JSON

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
