// The plain ("%v") forms of JSON values and the decimal forms of doubles.
#include "internal/support/plain_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/support/number_format.h"
#include "internal/support/text.h"

namespace orvanta {

namespace {

// Not a number or infinite: the forms of "%v".
std::optional<std::string> nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return std::nullopt;
}

// Strings are written raw, with no quotes or escaping; every number kind is read as a double
// first, so an integer past 2^53 loses digits: 12345678901234567890 prints as
// 1.2345678901234567e+19. Null and any other type print as <nil>.
void appendScalar(std::string& out, const JSON& value) {
  switch (value.type()) {
    case JSON::value_t::string:
      out += value.get_ref<const std::string&>();
      break;
    case JSON::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case JSON::value_t::number_integer:
    case JSON::value_t::number_unsigned:
    case JSON::value_t::number_float:
      out += plainNumber(value.get<double>());
      break;
    default:
      out += "<nil>";
      break;
  }
}

// One list or object being written; objects visit their members by name.
struct Container {
  const JSON* value;
  // Pointers to the keys and members inside `value`, sorted by key; they stay valid only while
  // that value is not changed.
  std::vector<std::pair<const std::string*, const JSON*>> members;  // objects only
  std::size_t next = 0;

  std::size_t size() const { return value->is_object() ? members.size() : value->size(); }
};

Container open(const JSON& value, std::string& out) {
  Container c{&value, {}, 0};
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) c.members.emplace_back(&it.key(), &*it);
    // Keys compare as bytes, so uppercase sorts before lowercase (B, a, b) and a UTF-8 lead byte
    // such as 0xC3 sorts after every ASCII letter.
    std::sort(c.members.begin(), c.members.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    out += "map[";
  } else {
    out += "[";
  }
  return c;
}

}  // namespace

std::string plainNumber(double value) {
  if (auto special = nonFiniteText(value)) return *special;
  ShortestDigits d = shortestDigits(value);
  // The exponent is the power of ten of the leading digit: 999999 has 5 and stays plain, 1e6 has 6
  // and becomes 1e+06, 0.0001 has -4 and stays plain, and 1e-5 becomes 1e-05.
  return d.exponent < -4 || d.exponent >= 6 ? exponentLayout(d, 2) : plainLayout(d);
}

std::string shortestDecimal(double value) {
  if (auto special = nonFiniteText(value)) return *special;
  return plainLayout(shortestDigits(value));
}

// Iterative, so that deeply nested values cost no stack.
std::string plainValue(const JSON& value) {
  std::string out;
  if (!value.is_array() && !value.is_object()) {
    appendScalar(out, value);
    return out;
  }
  std::vector<Container> stack;
  stack.push_back(open(value, out));
  while (!stack.empty()) {
    Container& top = stack.back();
    // Lists and maps both close with ']', since open wrote "map[" for a map.
    if (top.next == top.size()) {
      out += ']';
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out += ' ';
    const JSON* child;
    if (top.value->is_object()) {
      out += *top.members[top.next].first;
      out += ':';
      child = top.members[top.next].second;
    } else {
      child = &(*top.value)[top.next];
    }
    // The index must move on before the push below, which may reallocate the stack and leave `top`
    // dangling.
    ++top.next;
    if (child->is_array() || child->is_object()) {
      stack.push_back(open(*child, out));  // `top` is not used past this point
    } else {
      appendScalar(out, *child);
    }
  }
  return out;
}

}  // namespace orvanta
