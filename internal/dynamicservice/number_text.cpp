/*
 * Validates and converts signed decimal number texts. isDecimalNumberText walks the text once with
 * an index: an optional sign, integer and fraction digits with at least one digit among them, and
 * an optional exponent with at least one digit. decimalNumberValue validates first, parses the
 * unsigned part with std::from_chars and restores the sign afterwards. When from_chars reports out
 * of range, decimalOrder estimates the order of magnitude to tell overflow, which gives nothing,
 * from underflow, which gives zero.
 */
#include "internal/dynamicservice/number_text.h"

#include <algorithm>
#include <charconv>

namespace orvanta::dynamicservice {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view withoutSign(std::string_view t) {
  // Only one sign is stripped, so "--1" becomes "-1", which the validator then rejects.
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  return t;
}

// The decimal exponent of the first non-zero digit of an unsigned decimal
// text ("120" is 2, "0.05e1" is -1); tells overflow from underflow.
long decimalOrder(std::string_view t) {
  const std::size_t e = t.find_first_of("eE");
  std::string_view mantissa = t.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = t.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    digits = withoutSign(digits);
    // Exponent digits are capped at 100000 so a huge exponent cannot overflow long; the sign of
    // the order still comes out right.
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  // With no non-zero digit the value is zero; -1 makes the caller treat it as underflow.
  if (first == std::string_view::npos) return -1;
  // Example: "120" has point 3 and first 0, so order 2; "0.05" has point 1 and first 3, so order
  // -2, and "0.05e1" gives -1.
  const long order =
      first < point ? static_cast<long>(point - first - 1) : -static_cast<long>(first - point);
  return order + exponent;
}

}  // namespace

bool isDecimalNumberText(std::string_view t) {
  t = withoutSign(t);
  std::size_t i = 0;
  std::size_t intDigits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
    // A lone "." has no digit on either side and is rejected, while "5." and ".5" pass.
    if (intDigits == 0 && fracDigits == 0) return false;
  } else if (intDigits == 0) {
    return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Any character left over, such as a trailing space or a second ".", makes the text invalid.
  return i == t.size();
}

std::optional<double> decimalNumberValue(std::string_view t) {
  if (!isDecimalNumberText(t)) return std::nullopt;
  const bool negative = !t.empty() && t.front() == '-';
  t = withoutSign(t);
  double value = 0;
  // The sign is stripped first because std::from_chars rejects a leading '+'; the magnitude is
  // negated afterwards.
  auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Example: "1e400" has order 400 and gives nothing; "1e-400" has order -400 and reads as 0.
    if (decimalOrder(t) > 0) return std::nullopt;
    value = 0;
  } else if (error != std::errc() || end != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace orvanta::dynamicservice
