/*
 * Reads the number at the start of a flag value. White space is skipped by code point, the numeric
 * beginning is measured by hand, and only that slice goes to std::from_chars, which must consume
 * all of it. Every error quotes the text as typed, leading blanks included, as in "\" -Inf\" is
 * not a finite number".
 */
#include "internal/cli/agents/agents_numbers.h"

#include <charconv>
#include <cmath>
#include <string>

#include "internal/support/text.h"
#include "internal/support/utf8.h"

namespace orvanta::cli {
namespace {

std::string_view skipLeadingSpace(std::string_view text) {
  while (!text.empty()) {
    DecodedCodePoint step = decodeCodePoint(text, 0);
    if (!step.valid || !isUnicodeSpace(step.codePoint)) break;
    text.remove_prefix(step.length);
  }
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end - at;
}

std::size_t signAt(std::string_view text, std::size_t at) {
  return at < text.size() && (text[at] == '+' || text[at] == '-') ? 1 : 0;
}

// Length of the longest beginning of the form [sign] digits [. digits] [e [sign] digits],
// with digits on at least one side of the point; 0 when there is none.
std::size_t decimalLength(std::string_view text) {
  std::size_t at = signAt(text, 0);
  std::size_t whole = digitsAt(text, at);
  at += whole;
  std::size_t fraction = 0;
  // A point with no digit on either side, as in ".", is no number at all.
  if (at < text.size() && text[at] == '.') {
    fraction = digitsAt(text, at + 1);
    if (whole == 0 && fraction == 0) return 0;
    at += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return 0;
  // The exponent joins only when a digit follows the 'e' and its optional sign, so "1e" reads 1
  // and "3e-" reads 3.
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t sign = signAt(text, at + 1);
    std::size_t exponent = digitsAt(text, at + 1 + sign);
    if (exponent > 0) at += 1 + sign + exponent;
  }
  return at;
}

// Compares the first three letters after an optional sign without regard to case, so "infinity",
// "NaN(1)" and "-Inf" all match before any measuring.
bool namesNonFinite(std::string_view text) {
  text.remove_prefix(signAt(text, 0));
  std::string lower = toLowerAscii(text.substr(0, 3));
  return lower == "inf" || lower == "nan";
}

Error notANumber(std::string_view typed, std::string_view kind) {
  return Error(quote(typed) + " does not begin with " + std::string(kind));
}

}  // namespace

Result<double> leadingDecimal(std::string_view typed) {
  std::string_view text = skipLeadingSpace(typed);
  if (namesNonFinite(text)) return Error(quote(typed) + " is not a finite number");
  std::size_t length = decimalLength(text);
  if (length == 0) return notANumber(typed, "a number");
  // from_chars takes no leading plus sign.
  std::string_view number = text.substr(0, length);
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), value);
  // A slice like "1e999" is too large for a double, and from_chars reports it as out of range.
  if (failed != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return Error(quote(typed) + " is out of range");
  }
  return value;
}

// Only a sign and ASCII digits are read, so "1.5" stops at the point and reads 1, while ".5"
// fails.
Result<std::int64_t> leadingInteger(std::string_view typed) {
  std::string_view text = skipLeadingSpace(typed);
  std::size_t sign = signAt(text, 0);
  std::size_t digits = digitsAt(text, sign);
  if (digits == 0) return notANumber(typed, "an integer");
  std::string_view number = text.substr(0, sign + digits);
  if (number.front() == '+') number.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (failed != std::errc() || end != number.data() + number.size()) {
    return Error(quote(typed) + " is out of range");
  }
  return value;
}

}  // namespace orvanta::cli
