#include "internal/dynamicservice/yaml_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "internal/dynamicservice/number_text.h"
#include "internal/support/json_key_map.h"

namespace orvanta::dynamicservice {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!test(c)) return false;
  }
  return true;
}

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isNullText(std::string_view t) {
  return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

bool isBoolText(std::string_view t) {
  return t == "true" || t == "True" || t == "TRUE" || t == "false" || t == "False" || t == "FALSE";
}

std::string_view withoutSign(std::string_view t) {
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  return t;
}

bool isIntegerText(std::string_view t) {
  if (t.size() > 2 && t.substr(0, 2) == "0o") return allOf(t.substr(2), isOctalDigit);
  if (t.size() > 2 && t.substr(0, 2) == "0x") return allOf(t.substr(2), isHexDigit);
  return allOf(withoutSign(t), isDigit);
}

bool isInfinityText(std::string_view t) {
  t = withoutSign(t);
  return t == ".inf" || t == ".Inf" || t == ".INF";
}

bool isNaNText(std::string_view t) { return t == ".nan" || t == ".NaN" || t == ".NAN"; }

std::optional<std::uint64_t> unsignedValue(std::string_view digits, int base) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A plain integer text as a JSON number: signed when it fits, unsigned when
// that fits, else a floating value.
JSON integerJSON(std::string_view t) {
  const bool negative = !t.empty() && t.front() == '-';
  std::string_view body = withoutSign(t);
  int base = 10;
  if (t.size() > 2 && t.substr(0, 2) == "0o") body = t.substr(2), base = 8;
  if (t.size() > 2 && t.substr(0, 2) == "0x") body = t.substr(2), base = 16;
  constexpr auto maxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (auto u = unsignedValue(body, base)) {
    if (!negative && *u <= maxSigned) return static_cast<std::int64_t>(*u);
    if (!negative) return *u;
    if (*u <= maxSigned + 1) return static_cast<std::int64_t>(0 - *u);
  }
  auto value = decimalNumberValue(t);
  if (!value)
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  return *value;
}

}  // namespace

YamlScalarType resolvePlainScalar(std::string_view t) {
  if (isNullText(t)) return YamlScalarType::null;
  if (isBoolText(t)) return YamlScalarType::boolean;
  if (isIntegerText(t)) return YamlScalarType::integer;
  if (isInfinityText(t) || isNaNText(t)) return YamlScalarType::floating;
  if (decimalNumberValue(t)) return YamlScalarType::floating;
  return YamlScalarType::text;
}

bool isYamlNull(const YamlDocument& doc, YamlIndex index) {
  const YamlNode& node = doc.node(index);
  return node.kind == YamlKind::scalar && scalarType(doc, node) == YamlScalarType::null;
}

std::optional<bool> yamlBoolean(const YamlDocument& doc, const YamlNode& node) {
  if (node.kind != YamlKind::scalar || scalarType(doc, node) != YamlScalarType::boolean) {
    return std::nullopt;
  }
  return doc.text(node).front() != 'f' && doc.text(node).front() != 'F';
}

std::optional<std::int64_t> yamlInteger(const YamlDocument& doc, const YamlNode& node) {
  if (node.kind != YamlKind::scalar || scalarType(doc, node) != YamlScalarType::integer) {
    return std::nullopt;
  }
  JSON value = integerJSON(doc.text(node));
  if (!value.is_number_integer() || value.is_number_unsigned()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::optional<double> yamlNumber(const YamlDocument& doc, const YamlNode& node) {
  if (node.kind != YamlKind::scalar) return std::nullopt;
  const YamlScalarType type = scalarType(doc, node);
  const std::string_view t = doc.text(node);
  if (type == YamlScalarType::integer) return integerJSON(t).get<double>();
  if (type != YamlScalarType::floating) return std::nullopt;
  if (isNaNText(t)) return std::numeric_limits<double>::quiet_NaN();
  if (isInfinityText(t)) {
    return t.front() == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
  }
  return *decimalNumberValue(t);
}

namespace {

JSON scalarJSON(const YamlDocument& doc, const YamlNode& node) {
  switch (scalarType(doc, node)) {
    case YamlScalarType::null:
      return nullptr;
    case YamlScalarType::boolean:
      return *yamlBoolean(doc, node);
    case YamlScalarType::integer:
      return integerJSON(doc.text(node));
    case YamlScalarType::floating:
      return *yamlNumber(doc, node);
    case YamlScalarType::text:
      break;
  }
  return std::string(doc.text(node));
}

JSON emptyContainer(const YamlNode& node) {
  if (node.kind == YamlKind::mapping) return JSON::object();
  return JSON::array();
}

bool keysAreTexts(const YamlDocument& doc, std::span<const YamlIndex> children) {
  for (std::size_t i = 0; i < children.size(); i += 2) {
    if (!isYamlText(doc.node(children[i]))) return false;
  }
  return true;
}

}  // namespace

JSON yamlToJSON(const YamlDocument& doc, YamlIndex index, TopKeys topKeys) {
  const YamlNode& top = doc.node(index);
  if (top.kind == YamlKind::scalar) return scalarJSON(doc, top);
  if (top.kind == YamlKind::mapping && topKeys == TopKeys::byKind &&
      !keysAreTexts(doc, doc.children(top))) {
    return nonTextKeyMap();
  }
  JSON root = emptyContainer(top);
  // Pairs of a container node and the JSON value that receives its children.
  std::vector<std::pair<const YamlNode*, JSON*>> pending{{&top, &root}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    const auto children = doc.children(*from);
    if (from->kind == YamlKind::sequence) {
      auto& items = to->get_ref<JSON::array_t&>();
      items.reserve(children.size());
      for (YamlIndex child : children) {
        const YamlNode& n = doc.node(child);
        items.push_back(n.kind == YamlKind::scalar ? scalarJSON(doc, n) : emptyContainer(n));
      }
      for (std::size_t i = 0; i < children.size(); ++i) {
        const YamlNode& n = doc.node(children[i]);
        if (n.kind != YamlKind::scalar) pending.emplace_back(&n, &items[i]);
      }
    } else if (from != &top && !keysAreTexts(doc, children)) {
      *to = nonTextKeyMap();
    } else {
      auto& members = to->get_ref<JSON::object_t&>();
      members.reserve(children.size() / 2);
      for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
        const YamlNode& value = doc.node(children[i + 1]);
        members.emplace_back(
            std::string(doc.text(doc.node(children[i]))),
            value.kind == YamlKind::scalar ? scalarJSON(doc, value) : emptyContainer(value));
      }
      for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
        const YamlNode& value = doc.node(children[i + 1]);
        if (value.kind != YamlKind::scalar)
          pending.emplace_back(&value,
                               &(members.begin() + static_cast<std::ptrdiff_t>(i / 2))->second);
      }
    }
  }
  return root;
}

std::string describeYamlNode(const YamlDocument& doc, YamlIndex index) {
  const YamlNode& node = doc.node(index);
  if (node.kind == YamlKind::sequence) return "!!seq";
  if (node.kind == YamlKind::mapping) return "!!map";
  static const char* const tags[] = {"!!null", "!!bool", "!!int", "!!float", "!!str"};
  std::string text(doc.text(node).substr(0, 40));
  return std::string(tags[static_cast<int>(scalarType(doc, node))]) + " `" + text + "`";
}

}  // namespace orvanta::dynamicservice
