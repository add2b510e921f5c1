// Values of a YAML document as the manifest reader sees them: plain scalars
// typed by the YAML 1.2 core schema (so yes, on and off are texts), every
// other scalar a text, and free-form values converted into JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/dynamicservice/yaml_events.h"
#include "internal/support/json.h"

namespace orvanta::dynamicservice {

// The core-schema type of a plain scalar's text.
YAMLScalarType resolvePlainScalar(std::string_view text);

inline bool isYAMLNull(const YAMLEvent& event) {
  return event.kind == YAMLEventKind::scalar && event.type == YAMLScalarType::null;
}

// The value of a plain scalar of that type; nothing for any other event
// and for integers outside the signed 64-bit range.
std::optional<bool> yamlBoolean(const YAMLEvent& event);
std::optional<std::int64_t> yamlInteger(const YAMLEvent& event);
std::optional<double> yamlNumber(const YAMLEvent& event);

// How the keys of the top mapping are read: as texts whatever they are (a
// member typed as a map from text), or by their kind like every nested one.
enum class TopKeys : std::uint8_t { asTexts, byKind };

// The value that starts with `first` read from the events as JSON, aliases
// expanded, without recursion. A mapping whose keys are all texts is a JSON
// object; one with any other key is nonTextKeyMap() (JSON cannot hold it).
// Integers past 64 bits become floating values.
JSON readYAMLJSON(YAMLEventReader& events, const YAMLEvent& first,
                  TopKeys topKeys = TopKeys::asTexts);

// Passes over the rest of the value that starts with `first`.
void skipYAMLValue(YAMLEventReader& events, const YAMLEvent& first);

// "!!str `abc`", "!!int `5`", "!!seq", "!!map": how a failure names a value.
std::string describeYAMLEvent(const YAMLEvent& event);

// The first document of a YAML text as JSON (null when there is none), the
// text's faults first: what a free-form file reads as.
Result<JSON> decodeYAMLValue(std::string_view bytes);

}  // namespace orvanta::dynamicservice
