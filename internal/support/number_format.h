// The shortest round-trip digits of a double and the two ways of laying
// them out, shared by the JSON writer and the plain text forms.
#pragma once

#include <string>

namespace orvanta {

// value = d.ddd x 10^exponent, with `digits` the shortest digits that read
// back as the same double (no leading zero except for 0 itself).
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The value must be finite.
ShortestDigits shortestDigits(double value);

// 12345678901234567000, 0.000001, 12.5: never an exponent.
std::string plainLayout(const ShortestDigits& d);

// 1.5e+21, with the exponent written with at least `minExponentDigits` digits.
std::string exponentLayout(const ShortestDigits& d, int minExponentDigits);

}  // namespace orvanta
