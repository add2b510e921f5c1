/*
 * Reads values out of parsed JSON trees. integerLiteral decides which numbers count as 64-bit
 * integers, and nonTextKeyMap marks a map with non-text keys as an empty binary value of its own
 * subtype. copyJSON deep-copies a tree with an explicit work list instead of recursion. Each
 * ObjectReader method hands forEach a lambda that checks one member's type and stores the value,
 * returning false when the type is wrong.
 */
#include <cmath>
#include <limits>

#include "internal/support/json.h"
#include "internal/support/json_key_map.h"
#include "internal/support/json_tree.h"
#include "internal/support/text.h"

namespace orvanta {

// A "-0" literal is held as the double -0 (to keep its sign when written
// back), so that one counts as an integer too.
std::optional<std::int64_t> jsontree::integerLiteral(const JSON& v) {
  // nlohmann counts unsigned numbers as integers too: ask about those first.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Values above INT64_MAX are refused rather than wrapped, so 9223372036854775808 is unsigned
    // but gives no integer.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  // Any other double, including 1.0 or 1e3, is not an integer literal.
  if (const auto* d = v.get_ptr<const JSON::number_float_t*>()) {
    if (*d == 0 && std::signbit(*d)) return 0;
  }
  return std::nullopt;
}

namespace {

using jsontree::integerLiteral;

// Texts of a list or map element: null reads as the empty text.
bool readText(const JSON& v, std::string& out) {
  // Null reads as the empty text, so ["a",null] gives "a" and "".
  if (v.is_null()) {
    out.clear();
    return true;
  }
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

// An empty container of the same kind, or a copy of a scalar.
JSON shallowCopy(const JSON& value) {
  if (value.is_object()) return JSON::object();
  if (value.is_array()) return JSON::array();
  return value;
}

}  // namespace

namespace {

constexpr std::uint64_t nonTextKeyMapSubtype = 0x6b6d;

}  // namespace

// An empty byte array carrying the subtype has no members, so readers of free-form values find
// nothing in it.
JSON nonTextKeyMap() { return JSON::binary({}, nonTextKeyMapSubtype); }

bool isNonTextKeyMap(const JSON& value) {
  // Both checks are needed, because a binary value without a subtype has none to compare.
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == nonTextKeyMapSubtype;
}

JSON copyJSON(const JSON& value) {
  JSON root = shallowCopy(value);
  // Pairs of a source container and its copy, whose children are still to come.
  std::vector<std::pair<const JSON*, JSON*>> pending{{&value, &root}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    if (from->is_array()) {
      auto& items = to->get_ref<JSON::array_t&>();
      items.reserve(from->size());
      for (const auto& item : *from) items.push_back(shallowCopy(item));
      // Pointers into items are taken only after every push, and items is never appended to again,
      // so they stay valid while pending holds them.
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].is_structured()) pending.emplace_back(&(*from)[i], &items[i]);
      }
    } else if (from->is_object()) {
      auto& members = to->get_ref<JSON::object_t&>();
      const auto& source = from->get_ref<const JSON::object_t&>();
      members.reserve(source.size());
      for (const auto& member : source)
        members.emplace_back(member.first, shallowCopy(member.second));
      // source and members hold the same keys in the same order, so the two iterators advance in
      // step.
      auto copy = members.begin();
      for (auto it = source.begin(); it != source.end(); ++it, ++copy) {
        if (copy->second.is_structured()) pending.emplace_back(&it->second, &copy->second);
      }
    }
  }
  return root;
}

bool ObjectReader::namesMatch(std::string_view member, std::string_view name) {
  return equalFoldAscii(member, name);
}

// A non-object makes the reader fail from the start.
ObjectReader::ObjectReader(const JSON& value) : object_(&value), ok_(value.is_object()) {}

ObjectReader& ObjectReader::text(std::string_view name, std::string& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_string()) return false;
    out = v.get_ref<const std::string&>();
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::flag(std::string_view name, bool& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::integer(std::string_view name, std::int64_t& out) {
  forEach(name, [&](const JSON& v) {
    const auto value = integerLiteral(v);
    if (!value) return false;
    out = *value;
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::integer(std::string_view name, int& out) {
  forEach(name, [&](const JSON& v) {
    const auto value = integerLiteral(v);
    // Values outside int fail the read: 2147483648 fits in int64 but is refused here.
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
      return false;
    }
    out = static_cast<int>(*value);
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::number(std::string_view name, double& out) {
  forEach(name, [&](const JSON& v) {
    // Any numeric kind counts, so the integer 2 reads as 2.0.
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::optionalNumber(std::string_view name, std::optional<double>& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_number()) return false;
    out = v.get<double>();
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::texts(std::string_view name, std::vector<std::string>& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_array()) return false;
    // The list is built aside and assigned only once every element reads, so a later matching
    // member replaces the whole list.
    std::vector<std::string> items(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!readText(v[i], items[i])) return false;
    }
    out = std::move(items);
    return true;
  });
  return *this;
}

// Maps merge: a later matching member adds to (and overrides keys of) an
// earlier one, as decoding into an existing map does.
ObjectReader& ObjectReader::textMap(std::string_view name,
                                    std::map<std::string, std::string>& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_object()) return false;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // out[key] creates or overwrites the entry, merging with earlier matches: {"b":"2"} followed
      // by {"b":"3"} leaves "3".
      if (!readText(it.value(), out[it.key()])) return false;
    }
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::optionalTextMap(
    std::string_view name, std::optional<std::map<std::string, std::string>>& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_object()) return false;
    // Emplacing on the first match tells an empty map {} apart from an absent member.
    if (!out) out.emplace();
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!readText(it.value(), (*out)[it.key()])) return false;
    }
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::object(std::string_view name, JSON& out) {
  forEach(name, [&](const JSON& v) {
    if (!v.is_object()) return false;
    // A non-object target, such as the default null, is replaced by an empty object before
    // merging.
    if (!out.is_object()) out = JSON::object();
    // Room first: a growing object copies its members recursively.
    auto& members = out.get_ref<JSON::object_t&>();
    members.reserve(members.size() + v.size());
    // Each value is deep-copied by copyJSON, so deep values need no recursion, and a key already
    // present is overwritten.
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = copyJSON(it.value());
    return true;
  });
  return *this;
}

ObjectReader& ObjectReader::any(std::string_view name, std::optional<JSON>& out) {
  forEach(name, [&](const JSON& v) {
    // Any kind of value is kept as a deep copy of its own.
    out = copyJSON(v);
    return true;
  });
  return *this;
}

}  // namespace orvanta
