// Values of a YAML document as the manifest reader sees them: plain scalars
// typed by the YAML 1.2 core schema (so yes, on and off are texts), every
// other scalar a text, and free-form values converted into JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/dynamicservice/yaml_document.h"
#include "internal/support/json.h"

namespace orvanta::dynamicservice {

// The core-schema type of a plain scalar's text.
YamlScalarType resolvePlainScalar(std::string_view text);

inline YamlScalarType scalarType(const YamlDocument&, const YamlNode& node) { return node.type; }

bool isYamlNull(const YamlDocument& doc, YamlIndex index);

// The value of a plain scalar of that type; nothing for any other scalar
// and for integers outside the signed 64-bit range.
std::optional<bool> yamlBoolean(const YamlDocument& doc, const YamlNode& node);
std::optional<std::int64_t> yamlInteger(const YamlDocument& doc, const YamlNode& node);
std::optional<double> yamlNumber(const YamlDocument& doc, const YamlNode& node);

// True when the scalar node is a text by the core schema (a quoted key is;
// a plain 1, true or ~ is not).
inline bool isYamlText(const YamlNode& node) {
  return node.kind == YamlKind::scalar && node.type == YamlScalarType::text;
}

// How the keys of the top mapping are read: as texts whatever they are (a
// member typed as a map from text), or by their kind like every nested one.
enum class TopKeys : std::uint8_t { asTexts, byKind };

// The node as a JSON value, aliases expanded, without recursion. A mapping
// whose keys are all texts is a JSON object; one with any other key is
// nonTextKeyMap() (JSON cannot hold it). Integers past 64 bits become
// floating values.
JSON yamlToJSON(const YamlDocument& doc, YamlIndex index, TopKeys topKeys = TopKeys::asTexts);

// "!!str `abc`", "!!int `5`", "!!seq", "!!map": how a failure names a node.
std::string describeYamlNode(const YamlDocument& doc, YamlIndex index);

}  // namespace orvanta::dynamicservice
