/*
 * Parses and formats durations counted in nanoseconds. parseDuration reads an optional sign and a
 * series of number-unit pairs, adding each to an unsigned magnitude that must stay within 2^63;
 * formatDuration writes the same unit notation back out. roundDuration rounds to a multiple, with
 * halves going away from zero and results saturating at the int64 range; formatProgressDuration
 * uses it to shorten progress times before formatting.
 */
#include "internal/support/duration.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "internal/support/text.h"

namespace orvanta {

namespace {

constexpr std::uint64_t kMagnitudeLimit = std::uint64_t{1} << 63;  // |int64 min|

constexpr std::uint64_t kNanosecond = 1;
constexpr std::uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;

std::optional<std::uint64_t> unitNanoseconds(std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  // Microseconds have three spellings: "us", the micro sign and the Greek small mu, the last two
  // in UTF-8.
  if (unit == "us" || unit == "\u00B5s" || unit == "\u03BCs") return kMicrosecond;
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  return std::nullopt;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view takeWhile(std::string_view& text, bool (*keep)(char)) {
  std::size_t n = 0;
  while (n < text.size() && keep(text[n])) ++n;
  std::string_view taken = text.substr(0, n);
  text.remove_prefix(n);
  return taken;
}

// The integer of the digits, or nothing when it exceeds 2^63.
std::optional<std::uint64_t> integerOf(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) {
    // Checked before multiplying: 922337203685477580 times 10 plus 9 still fits in 64 bits, and
    // the check after catches a value just above 2^63.
    if (value > kMagnitudeLimit / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kMagnitudeLimit) return std::nullopt;
  }
  return value;
}

// floor(0.digits * unit), exactly: the digits are multiplied by the unit from
// the last one to the first, and what carries out of the first digit is the
// whole part. The carry never exceeds the unit, so nothing overflows.
std::uint64_t fractionOf(std::string_view digits, std::uint64_t unit) {
  std::uint64_t carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // For "25" and a unit of 1000, the 5 gives 500, then (2000 + 500) / 10 gives 250, which is
    // 0.25 of 1000.
    carry = (static_cast<std::uint64_t>(*it - '0') * unit + carry) / 10;
  }
  return carry;
}

// "12.5" before a unit: the integer and fraction digits, or nothing without any digit.
struct Number {
  std::string_view whole;
  std::string_view fraction;
};

std::optional<Number> takeNumber(std::string_view& text) {
  Number n;
  n.whole = takeWhile(text, isDigit);
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    n.fraction = takeWhile(text, isDigit);
  }
  if (n.whole.empty() && n.fraction.empty()) return std::nullopt;
  return n;
}

// A unit runs until the next digit or dot, so "1h30m" splits into the units "h" and "m".
bool isUnitByte(char c) { return c != '.' && !isDigit(c); }

// Adds `number unit` to the running magnitude; false when it would pass 2^63.
bool accumulate(std::uint64_t& total, const Number& number, std::uint64_t unit) {
  std::optional<std::uint64_t> whole = integerOf(number.whole);
  if (!whole || *whole > kMagnitudeLimit / unit) return false;
  std::uint64_t value = *whole * unit + fractionOf(number.fraction, unit);
  if (value > kMagnitudeLimit - total) return false;
  total += value;
  return true;
}

// Takes the lowest `precision` digits off value, dropping trailing zeros, and leaves the whole
// part in value; 1500000000 with a precision of 9 gives ".5" and leaves 1.
std::string fractionDigits(std::uint64_t& value, int precision) {
  std::string digits;
  bool significant = false;
  for (int i = 0; i < precision; ++i) {
    char digit = static_cast<char>('0' + value % 10);
    value /= 10;
    significant = significant || digit != '0';
    if (significant) digits.insert(digits.begin(), digit);
  }
  return digits.empty() ? digits : "." + digits;
}

}  // namespace

Result<Duration> parseDuration(std::string_view text) {
  const std::string_view original = text;
  auto invalid = [&] { return Error("time: invalid duration " + quote(original)); };
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // "0" is the only number allowed without a unit, with or without a sign.
  if (text == "0") return Duration(0);
  if (text.empty()) return invalid();

  std::uint64_t total = 0;
  while (!text.empty()) {
    // Reached only at the start, since each unit takes every byte up to the next digit or dot, so
    // inputs such as "-h" or "--1s" fail here.
    if (text[0] != '.' && !isDigit(text[0])) return invalid();
    std::optional<Number> number = takeNumber(text);
    if (!number) return invalid();
    std::string_view unitText = takeWhile(text, isUnitByte);
    if (unitText.empty()) return Error("time: missing unit in duration " + quote(original));
    std::optional<std::uint64_t> unit = unitNanoseconds(unitText);
    if (!unit) {
      return Error("time: unknown unit " + quote(unitText) + " in duration " + quote(original));
    }
    if (!accumulate(total, *number, *unit)) return invalid();
  }
  // A magnitude of exactly 2^63 is allowed here and gives the smallest int64.
  if (negative) {
    // 0 - total in unsigned arithmetic is the two's complement of the result.
    return Duration(static_cast<std::int64_t>(std::uint64_t{0} - total));
  }
  // A positive result must fit in int64, so 2^63 fails here even though its negative passes.
  if (total > kMagnitudeLimit - 1) return invalid();
  return Duration(static_cast<std::int64_t>(total));
}

std::string formatDuration(Duration d) {
  const std::int64_t count = d.count();
  if (count == 0) return "0s";
  const bool negative = count < 0;
  std::uint64_t u = static_cast<std::uint64_t>(count);
  if (negative) u = std::uint64_t{0} - u;

  std::string text;
  // Below a second, one unit with a decimal fraction is used: 1500000ns gives "1.5ms".
  if (u < kSecond) {
    int precision = 0;
    std::string unit;
    if (u < kMicrosecond) {
      unit = "ns";
    } else if (u < kMillisecond) {
      precision = 3;
      unit = "\u00B5s";
    } else {
      precision = 6;
      unit = "ms";
    }
    std::string fraction = fractionDigits(u, precision);
    text = std::to_string(u) + fraction + unit;
  } else {
    std::string fraction = fractionDigits(u, 9);  // u is now whole seconds
    // 5400000000000ns is 5400s, which gives "0s", then "30m", then "1h", for "1h30m0s"; once a
    // larger unit is written, the smaller ones stay even when they are zero.
    text = std::to_string(u % 60) + fraction + "s";
    u /= 60;  // minutes
    if (u > 0) {
      text = std::to_string(u % 60) + "m" + text;
      u /= 60;  // hours
      if (u > 0) text = std::to_string(u) + "h" + text;
    }
  }
  return negative ? "-" + text : text;
}

Duration roundDuration(Duration d, Duration m) {
  const std::int64_t value = d.count();
  const std::int64_t step = m.count();
  if (step <= 0) return d;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The distance to the multiple towards zero, as a non-negative magnitude.
  std::uint64_t remainder = static_cast<std::uint64_t>(value % step);
  // For a negative value the % result is negative; negating it in unsigned arithmetic gives its
  // magnitude.
  if (value < 0) remainder = std::uint64_t{0} - remainder;
  // The remainder is doubled instead of halving the step, so odd steps compare exactly; a tie is
  // not less than half and rounds away from zero.
  const bool lessThanHalf = remainder + remainder < static_cast<std::uint64_t>(step);
  const std::int64_t towardZero = value < 0 ? value + static_cast<std::int64_t>(remainder)
                                            : value - static_cast<std::int64_t>(remainder);
  if (lessThanHalf) return Duration(towardZero);
  // Moving away from zero can pass the int64 range, and the result then saturates at that end.
  std::int64_t away = 0;
  if (value < 0) {
    if (__builtin_sub_overflow(towardZero, step, &away)) return Duration(kMin);
  } else {
    if (__builtin_add_overflow(towardZero, step, &away)) return Duration(kMax);
  }
  return Duration(away);
}

std::string formatProgressDuration(Duration d) {
  // From one second up, progress times show tenths, so 1234567890ns rounds to 1.2s; below a second
  // they show whole milliseconds.
  const Duration step = d >= std::chrono::seconds(1) ? Duration(std::chrono::milliseconds(100))
                                                     : Duration(std::chrono::milliseconds(1));
  return formatDuration(roundDuration(d, step));
}

}  // namespace orvanta
