/*
 * Turns YAML events into JSON values and typed scalars. resolvePlainScalar types a plain scalar by
 * the core schema, and yamlBoolean, yamlInteger and yamlNumber read a typed scalar event.
 * readYAMLJSON builds a whole node using a stack of Filling frames instead of recursion, so
 * nesting does not deepen the call stack, and skipYAMLValue consumes a node's events without
 * building it. decodeYAMLValue reads the first document this way, then lets finish() report any
 * fault of the text.
 */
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
  // Empty text is no match, so a lone "-" or "+" is not an integer.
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
  // Prefixed forms take no sign, and a sign is allowed only before decimal digits, so "-0x1F" is
  // not an integer.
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
  // from_chars reads the body without sign or prefix and fails past 2^64-1, which yields nullopt.
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A plain integer text as a JSON number: signed when it fits, unsigned when
// that fits, else a floating value.
JSON integerJSON(std::string_view t) {
  // The sign comes from t and the digits from body. "-9223372036854775808" is maxSigned + 1 and
  // becomes the int64 minimum through 0 - u.
  const bool negative = !t.empty() && t.front() == '-';
  std::string_view body = withoutSign(t);
  int base = 10;
  // For a prefixed form the body is everything after the prefix. Such text has no sign, so
  // negative stays false.
  if (t.size() > 2 && t.substr(0, 2) == "0o") body = t.substr(2), base = 8;
  if (t.size() > 2 && t.substr(0, 2) == "0x") body = t.substr(2), base = 16;
  constexpr auto maxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (auto u = unsignedValue(body, base)) {
    if (!negative && *u <= maxSigned) return static_cast<std::int64_t>(*u);
    // Values from 2^63 to 2^64-1 stay unsigned, like 9223372036854775808 in the tests.
    if (!negative) return *u;
    if (*u <= maxSigned + 1) return static_cast<std::int64_t>(0 - *u);
  }
  // Text past 64 bits is read as a decimal number. When decimalNumberValue gives nothing, an
  // infinity of the text's sign is returned.
  auto value = decimalNumberValue(t);
  if (!value)
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  return *value;
}

}  // namespace

YAMLScalarType resolvePlainScalar(std::string_view t) {
  if (isNullText(t)) return YAMLScalarType::null;
  if (isBoolText(t)) return YAMLScalarType::boolean;
  if (isIntegerText(t)) return YAMLScalarType::integer;
  if (isInfinityText(t) || isNaNText(t)) return YAMLScalarType::floating;
  // Integer forms are tested first, so "12" is an integer, not floating. Text that
  // decimalNumberValue rejects stays text.
  if (decimalNumberValue(t)) return YAMLScalarType::floating;
  return YAMLScalarType::text;
}

std::optional<bool> yamlBoolean(const YAMLEvent& event) {
  if (event.kind != YAMLEventKind::scalar || event.type != YAMLScalarType::boolean) {
    return std::nullopt;
  }
  // Boolean-typed texts begin with t, T, f or F, so the first letter decides.
  return event.text.front() != 'f' && event.text.front() != 'F';
}

std::optional<std::int64_t> yamlInteger(const YAMLEvent& event) {
  if (event.kind != YAMLEventKind::scalar || event.type != YAMLScalarType::integer) {
    return std::nullopt;
  }
  JSON value = integerJSON(event.text);
  // Unsigned results and overflow fallbacks to floating lie outside an int64 member's range.
  if (!value.is_number_integer() || value.is_number_unsigned()) return std::nullopt;
  return value.get<std::int64_t>();
}

std::optional<double> yamlNumber(const YAMLEvent& event) {
  if (event.kind != YAMLEventKind::scalar) return std::nullopt;
  const std::string_view t = event.text;
  // Integers too large for int64 convert through their unsigned or floating JSON form.
  if (event.type == YAMLScalarType::integer) return integerJSON(t).get<double>();
  if (event.type != YAMLScalarType::floating) return std::nullopt;
  if (isNaNText(t)) return std::numeric_limits<double>::quiet_NaN();
  if (isInfinityText(t)) {
    return t.front() == '-' ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
  }
  // For a plain scalar, the floating type came from decimalNumberValue accepting the text in
  // resolvePlainScalar.
  return *decimalNumberValue(t);
}

namespace {

JSON scalarJSON(const YAMLEvent& event) {
  switch (event.type) {
    case YAMLScalarType::null:
      return nullptr;
    case YAMLScalarType::boolean:
      // yamlBoolean and yamlNumber accept exactly these types, so their results are dereferenced.
      return *yamlBoolean(event);
    case YAMLScalarType::integer:
      return integerJSON(event.text);
    case YAMLScalarType::floating:
      return *yamlNumber(event);
    case YAMLScalarType::text:
      break;
  }
  return std::string(event.text);
}

// A container being filled, and where it goes once complete. Members are
// gathered with keys that can move: the object's own pairs hold constant
// keys, and a vector of those copies (deeply) when it grows.
struct Filling {
  Filling(JSON* into, YAMLEventKind kind, bool keysTakenAsTexts)
      : value(into), mapping(kind == YAMLEventKind::mapping), keysAsTexts(keysTakenAsTexts) {}
  JSON* value;
  bool mapping;
  // Set only for the root frame under TopKeys::asTexts. The mapping then becomes a plain object
  // even when some keys are not text scalars.
  bool keysAsTexts;
  // Cleared by any key whose scalar type is not text. With keysAsTexts unset, complete() then
  // stores nonTextKeyMap() instead of an object.
  bool textKeys = true;
  // Alternates key and value in a mapping: it is set when a key event is read and cleared by
  // add().
  bool haveKey = false;
  std::string key;
  std::vector<std::pair<std::string, JSON>> members;
  JSON::array_t items;

  JSON& add() {
    if (!mapping) return items.emplace_back();
    haveKey = false;
    // The key is moved into the member, so the reader clears and refills it for each key. A
    // skipped non-scalar key leaves it empty.
    return members.emplace_back(std::move(key), JSON()).second;
  }

  void complete() {
    if (!mapping) {
      *value = JSON::array();
      // The gathered items move in as a whole.
      value->get_ref<JSON::array_t&>() = std::move(items);
    } else if (!textKeys && !keysAsTexts) {
      *value = nonTextKeyMap();
    } else {
      *value = JSON::object();
      auto& object = value->get_ref<JSON::object_t&>();
      object.reserve(members.size());
      for (auto& [name, member] : members) object.emplace_back(std::move(name), std::move(member));
    }
  }
};

}  // namespace

JSON readYAMLJSON(YAMLEventReader& events, const YAMLEvent& first, TopKeys topKeys) {
  // A scalar root needs no stack; an end or done event as the first yields null.
  if (first.kind == YAMLEventKind::scalar) return scalarJSON(first);
  if (first.kind != YAMLEventKind::sequence && first.kind != YAMLEventKind::mapping) return JSON();
  JSON root;
  // A child's value lives in its parent's gathered members or items, which
  // grow only once the child is complete, so the pointers stay valid.
  std::vector<Filling> open;
  // Nested frames always get false for keysAsTexts, so TopKeys affects only the root mapping.
  open.emplace_back(&root, first.kind, topKeys == TopKeys::asTexts);
  while (!open.empty()) {
    const YAMLEvent& event = events.next();
    // A frame writes its value only when it completes, so events that stop before the root's end
    // leave root null.
    if (event.kind == YAMLEventKind::done) break;
    Filling& top = open.back();
    if (event.kind == YAMLEventKind::end) {
      top.complete();
      open.pop_back();
      continue;
    }
    if (top.mapping && !top.haveKey) {
      top.haveKey = true;
      top.key.clear();
      if (event.kind != YAMLEventKind::scalar) {  // refused when the mapping ends
        skipYAMLValue(events, event);
        continue;
      }
      top.key.assign(event.text);
      // One key of another type is enough to make the whole mapping non-text.
      if (event.type != YAMLScalarType::text) top.textKeys = false;
      continue;
    }
    JSON& slot = top.add();
    if (event.kind == YAMLEventKind::scalar) {
      slot = scalarJSON(event);
    } else {
      open.emplace_back(&slot, event.kind, false);
    }
  }
  return root;
}

void skipYAMLValue(YAMLEventReader& events, const YAMLEvent& first) {
  if (first.kind != YAMLEventKind::sequence && first.kind != YAMLEventKind::mapping) return;
  // Counts open containers from the first one; scalars leave the depth as it is. For {a: [1]},
  // skipping stops after the mapping's own end event.
  for (std::size_t depth = 1; depth > 0;) {
    const YAMLEventKind kind = events.next().kind;
    if (kind == YAMLEventKind::done) return;
    if (kind == YAMLEventKind::end) {
      depth -= 1;
    } else if (kind != YAMLEventKind::scalar) {
      depth += 1;
    }
  }
}

std::string describeYAMLEvent(const YAMLEvent& event) {
  if (event.kind == YAMLEventKind::sequence) return "!!seq";
  if (event.kind == YAMLEventKind::mapping) return "!!map";
  // Indexed in YAMLScalarType's order: null, boolean, integer, floating, text. The quoted text is
  // cut to 40 bytes.
  static const char* const tags[] = {"!!null", "!!bool", "!!int", "!!float", "!!str"};
  return std::string(tags[static_cast<int>(event.type)]) + " `" +
         std::string(event.text.substr(0, 40)) + "`";
}

Result<JSON> decodeYAMLValue(std::string_view bytes) {
  YAMLEventReader events(bytes);
  const YAMLEvent& first = events.next();
  // An empty stream gives null. finish() still runs, so a fault in a later document fails the
  // decode.
  JSON value = first.kind == YAMLEventKind::done ? JSON() : readYAMLJSON(events, first);
  ORV_TRY(events.finish());
  return value;
}

}  // namespace orvanta::dynamicservice
