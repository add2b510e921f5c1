/*
 * shortestDigits takes the shortest scientific text from std::to_chars and splits it into a sign,
 * the digits without the point, and a decimal exponent. plainLayout and exponentLayout rebuild
 * text from those three parts.
 */
#include "internal/support/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orvanta {

ShortestDigits shortestDigits(double value) {
  ShortestDigits out;
  out.negative = std::signbit(value);
  char buffer[64];
  // Scientific format with no precision gives the shortest round-trip digits: 12.5 becomes
  // "1.25e+01", so digits "125" and exponent 1.
  auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  // A leading '+' is skipped because from_chars does not accept it.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  out.exponent);
  return out;
}

std::string plainLayout(const ShortestDigits& d) {
  std::string out = d.negative ? "-" : "";
  const int length = static_cast<int>(d.digits.size());
  // For 0.000001, digits are "1" and the exponent is -6, giving "0." + five zeros + "1".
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

std::string exponentLayout(const ShortestDigits& d, int minExponentDigits) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  // For -7 this gives "e-7", and a minExponentDigits of 2 would give "e-07".
  std::string magnitude = std::to_string(std::abs(d.exponent));
  if (static_cast<int>(magnitude.size()) < minExponentDigits) {
    out.append(static_cast<std::size_t>(minExponentDigits) - magnitude.size(), '0');
  }
  out += magnitude;
  return out;
}

}  // namespace orvanta
