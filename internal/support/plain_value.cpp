// The plain ("%v") forms of JSON values and the decimal forms of doubles.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/support/text.h"

namespace orvanta {

namespace {

// The shortest digits that read back as the value: value = 0.digits * 10^(exponent + 1),
// that is, the first digit stands for 10^exponent.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortestDigits(double value) {
  ShortestDigits out;
  out.negative = std::signbit(value);
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  out.exponent);
  return out;
}

std::string plainLayout(const ShortestDigits& d) {
  std::string out = d.negative ? "-" : "";
  const int length = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent + 1 >= length) {
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exponent + 1 - length), '0');
  } else {
    out.append(d.digits, 0, static_cast<std::size_t>(d.exponent + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
  }
  return out;
}

std::string exponentLayout(const ShortestDigits& d) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  std::string magnitude = std::to_string(std::abs(d.exponent));
  if (magnitude.size() < 2) out += '0';
  out += magnitude;
  return out;
}

// Not a number or infinite: the forms of "%v".
std::optional<std::string> nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return std::nullopt;
}

void appendScalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      out += value.get_ref<const std::string&>();
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += plainNumber(value.get<double>());
      break;
    default:
      out += "<nil>";
      break;
  }
}

// One list or object being written; objects visit their members by name.
struct Container {
  const Json* value;
  std::vector<std::pair<const std::string*, const Json*>> members;  // objects only
  std::size_t next = 0;

  std::size_t size() const { return value->is_object() ? members.size() : value->size(); }
};

Container open(const Json& value, std::string& out) {
  Container c{&value, {}, 0};
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) c.members.emplace_back(&it.key(), &*it);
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
  return d.exponent < -4 || d.exponent >= 6 ? exponentLayout(d) : plainLayout(d);
}

std::string shortestDecimal(double value) {
  if (auto special = nonFiniteText(value)) return *special;
  return plainLayout(shortestDigits(value));
}

// Iterative, so that deeply nested values cost no stack.
std::string plainValue(const Json& value) {
  std::string out;
  if (!value.is_array() && !value.is_object()) {
    appendScalar(out, value);
    return out;
  }
  std::vector<Container> stack;
  stack.push_back(open(value, out));
  while (!stack.empty()) {
    Container& top = stack.back();
    if (top.next == top.size()) {
      out += ']';
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out += ' ';
    const Json* child;
    if (top.value->is_object()) {
      out += *top.members[top.next].first;
      out += ':';
      child = top.members[top.next].second;
    } else {
      child = &(*top.value)[top.next];
    }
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
