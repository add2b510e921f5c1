#include "internal/toolprotocol/protocol.h"

#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::toolprotocol {

// The records read and write through their field lists.
#define ORV_LISTED_RECORD_JSON(Record)                                                 \
  void writeJSON(JSONWriter& w, const Record& r) { orvanta::writeJSON<Record>(w, r); } \
  bool readJSON(const JSON& value, Record& r) { return orvanta::readJSON<Record>(value, r); }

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
  const JSON* value;
  JSON* slot;
};

// Fills the slot with the schema of the value; a list or object leaves its
// members' schemas to further tasks. Inference walks an explicit stack, so an
// example nested thousands of levels deep costs no call stack.
void describe(const SchemaTask& task, ExampleNumbers numbers, std::vector<SchemaTask>& pending) {
  static const JSON none;
  const JSON& value = *task.value;
  JSON& slot = *task.slot;
  switch (value.type()) {
    case JSON::value_t::null:
      slot = JSON{{"type", "string"}};
      return;
    case JSON::value_t::string:
      slot = JSON{{"type", "string"}, {"example", value}};
      return;
    case JSON::value_t::boolean:
      slot = JSON{{"type", "boolean"}};
      return;
    case JSON::value_t::number_integer:
    case JSON::value_t::number_unsigned:
      slot = JSON{{"type", numbers == ExampleNumbers::builtByProgram ? "integer" : "number"}};
      return;
    case JSON::value_t::number_float:
      slot = JSON{{"type", "number"}};
      return;
    case JSON::value_t::array:
      slot = JSON{{"type", "array"}, {"items", nullptr}};
      pending.push_back({value.empty() ? &none : &value.front(), &slot["items"]});
      return;
    case JSON::value_t::object: {
      slot =
          JSON{{"type", "object"}, {"properties", JSON::object()}, {"additionalProperties", true}};
      JSON& properties = slot["properties"];
      for (auto it = value.begin(); it != value.end(); ++it) properties[it.key()] = nullptr;
      // Slots are taken only once the object has all its members.
      for (auto it = value.begin(); it != value.end(); ++it) {
        pending.push_back({&it.value(), &properties[it.key()]});
      }
      return;
    }
    default:
      slot = JSON{{"type", "string"}, {"example", plainValue(value)}};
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

JSON JSONSchemaFromExample(const JSON& example, ExampleNumbers numbers) {
  JSON schema{{"type", "object"}, {"properties", JSON::object()}, {"additionalProperties", true}};
  JSON& properties = schema["properties"];
  std::vector<std::pair<const JSON*, std::string>> members;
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
