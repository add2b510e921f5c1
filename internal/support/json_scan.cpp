/*
 * Holds the byte-level pieces that the walker in json_scan.h relies on. Token scanners find where
 * a string, number or literal ends and record the first bad byte, marking strings that need no
 * decoding as plain. appendDecoded and decodeToken later resolve escapes only on tokens the
 * scanners accepted, so they repeat no grammar checks. appendQuoted turns text back into a JSON
 * string literal. failureText and quoteChar turn a Failure into decoder-style error text.
 */
#include "internal/support/json_scan.h"

#include <array>

namespace orvanta::jsonscan {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Byte classes inside a string token.
enum : std::uint8_t { plainByte, quoteByte, escapeByte, controlByte, highByte };

// Every byte is plainByte unless set below, so scanString only slows down for the four other
// classes.
constexpr std::array<std::uint8_t, 256> stringClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  // Raw bytes below 0x20 may not appear inside a string, so scanString fails on them.
  for (std::size_t c = 0; c < 0x20; ++c) classes[c] = controlByte;
  // Bytes from 0x80 only clear plain; their UTF-8 form is checked later, when the token is
  // decoded.
  for (std::size_t c = 0x80; c < 0x100; ++c) classes[c] = highByte;
  classes['"'] = quoteByte;
  classes['\\'] = escapeByte;
  return classes;
}();

// Bytes that a written string keeps as they are.
constexpr std::array<bool, 128> safeBytes = [] {
  std::array<bool, 128> safe{};
  for (std::size_t c = 0x20; c < 0x80; ++c) safe[c] = true;
  safe['"'] = safe['\\'] = safe['<'] = safe['>'] = safe['&'] = false;
  return safe;
}();

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Value of "\uXXXX" at p, or -1 when p does not hold one before end.
long unicodeEscapeAt(const char* p, const char* end) {
  // Six bytes are needed: backslash, u and four hex digits.
  if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return -1;
  long value = 0;
  for (int i = 2; i < 6; ++i) {
    const int digit = hexValue(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Encodes a code point as one to four UTF-8 bytes; for U+00E9 the second branch gives 0xC3 then
// 0xA9.
void appendUtf8(std::string& out, std::uint32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

constexpr std::uint32_t replacementChar = 0xFFFD;

// Decodes the escape at p (p[0] is '\\'), appends it and answers the bytes used.
std::size_t appendEscape(std::string& out, const char* p, const char* end) {
  switch (p[1]) {
    case 'b':
      out += '\b';
      return 2;
    case 'f':
      out += '\f';
      return 2;
    case 'n':
      out += '\n';
      return 2;
    case 'r':
      out += '\r';
      return 2;
    case 't':
      out += '\t';
      return 2;
    case 'u':
      break;
    default:  // '"', '\\' and '/'
      out += p[1];
      return 2;
  }
  // Only reached on text that scanString accepted, so the four hex digits are present and r is at
  // most 0xFFFF.
  auto r = static_cast<std::uint32_t>(unicodeEscapeAt(p, end));
  if (r < 0xD800 || r > 0xDFFF) {
    appendUtf8(out, r);
    return 6;
  }
  const long low = r < 0xDC00 ? unicodeEscapeAt(p + 6, end) : -1;
  if (low >= 0xDC00 && low <= 0xDFFF) {
    appendUtf8(out, 0x10000 + ((r - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00));
    return 12;
  }
  // An unpaired surrogate becomes U+FFFD and only its own six bytes are consumed, so a following
  // escape is decoded by itself.
  appendUtf8(out, replacementChar);
  return 6;
}

}  // namespace

std::string quoteChar(unsigned char c) {
  if (c == '\'') return R"('\'')";
  if (c == '"') return R"('"')";
  std::string inner;
  switch (c) {
    case '\a':
      inner = "\\a";
      break;
    case '\b':
      inner = "\\b";
      break;
    case '\f':
      inner = "\\f";
      break;
    case '\n':
      inner = "\\n";
      break;
    case '\r':
      inner = "\\r";
      break;
    case '\t':
      inner = "\\t";
      break;
    case '\v':
      inner = "\\v";
      break;
    case '\\':
      inner = "\\\\";
      break;
    default:
      if (c < 0x20 || c == 0x7F) {
        inner = {'\\', 'x', hexDigits[c >> 4], hexDigits[c & 0xF]};
      } else if (c < 0x80) {
        inner = std::string(1, static_cast<char>(c));
      } else if (c < 0xA1 || c == 0xAD) {  // the byte read as U+00XX is not printable
        inner = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
      } else {
        appendUtf8(inner, c);
      }
  }
  return "'" + inner + "'";
}

std::string failureText(const Failure& failure) {
  // A Failure with no position means the text ran out before the value was complete.
  if (failure.at == nullptr) return "unexpected end of JSON input";
  return "invalid character " + quoteChar(static_cast<unsigned char>(*failure.at)) + " " +
         failure.context;
}

// Accepts only well-formed UTF-8. Lead bytes C0, C1 and above F4 are refused. The narrowed
// second-byte ranges after E0, ED, F0 and F4 rule out overlong forms, surrogates and code points
// past U+10FFFF. A sequence cut off by end also answers 0.
std::size_t utf8SequenceLength(const char* p, const char* end) {
  const auto at = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  const auto continuation = [&](std::ptrdiff_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return p + i < end && at(i) >= lo && at(i) <= hi;
  };
  const unsigned c = at(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return continuation(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

void appendDecoded(std::string& out, const char* p, const char* end) {
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      p += appendEscape(out, p, end);
      continue;
    }
    if (c < 0x80) {
      const char* run = p;
      while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != '\\') ++p;
      out.append(run, p);
      continue;
    }
    const std::size_t length = utf8SequenceLength(p, end);
    // An invalid byte becomes U+FFFD and decoding resumes at the next byte, so a lone 0xC3
    // followed by 'a' gives U+FFFD then 'a'.
    if (length == 0) {
      appendUtf8(out, replacementChar);
      ++p;
    } else {
      out.append(p, length);
      p += length;
    }
  }
}

std::string decodeToken(const char* begin, const char* end, bool plain) {
  // Plain tokens hold only ASCII without escapes, so dropping the quotes is the whole decode.
  if (plain) return std::string(begin + 1, end - 1);
  std::string out;
  // The token length is a first estimate: escapes shrink the text, while each invalid byte grows
  // to three bytes.
  out.reserve(static_cast<std::size_t>(end - begin));
  appendDecoded(out, begin + 1, end - 1);
  return out;
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* start = begin;  // first byte not yet copied
  const char* p = begin;
  // Safe bytes are not copied one by one; [start, p) is appended in one go before each escape and
  // at the end.
  const auto flush = [&] { out.append(start, p); };
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      if (safeBytes[c]) {
        ++p;
        continue;
      }
      flush();
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += "\\u00";
        out += hexDigits[c >> 4];
        out += hexDigits[c & 0xF];
      }
      start = ++p;
      continue;
    }
    const std::size_t length = utf8SequenceLength(p, end);
    if (length == 0) {
      flush();
      out += "\\ufffd";
      start = ++p;
      continue;
    }
    // U+2028 and U+2029 arrive as E2 80 A8 and E2 80 A9 and are written as escapes; other valid
    // sequences are kept as they are.
    if (length == 3 && c == 0xE2 && static_cast<unsigned char>(p[1]) == 0x80 &&
        (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9)) {
      flush();
      out += static_cast<unsigned char>(p[2]) == 0xA8 ? "\\u2028" : "\\u2029";
      start = p += 3;
      continue;
    }
    p += length;
  }
  flush();
  out += '"';
}

namespace detail {

// Answers the end one past the closing quote. plain turns false at the first escape or byte from
// 0x80 and stays false.
TokenEnd scanString(const char* p, const char* end) {
  TokenEnd token;
  ++p;  // the opening quote
  while (p < end) {
    const std::uint8_t kind = stringClasses[static_cast<unsigned char>(*p)];
    if (kind == plainByte) {
      ++p;
      continue;
    }
    if (kind == quoteByte) {
      token.end = p + 1;
      return token;
    }
    if (kind == controlByte) {
      token.failure = Failure{p, "in string literal"};
      return token;
    }
    token.plain = false;
    if (kind == highByte) {
      ++p;
      continue;
    }
    // An escape.
    if (++p == end) break;
    const char e = *p;
    if (e == 'u') {
      // Checks four hex digits. Running out answers an unexpected end, and a non-hex byte fails at
      // that byte. p stops on the last digit, and the ++p below moves past it.
      for (int i = 0; i < 4; ++i) {
        if (++p == end) {
          token.failure = Failure{};
          return token;
        }
        if (hexValue(*p) < 0) {
          token.failure = Failure{p, "in \\u hexadecimal character escape"};
          return token;
        }
      }
    } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
               e != 't') {
      token.failure = Failure{p, "in string escape code"};
      return token;
    }
    ++p;
  }
  // The text ended with no closing quote.
  token.failure = Failure{};
  return token;
}

// The caller has seen '-' or a digit at p. A leading 0 ends the integer part, so in 01 only 0 is
// scanned and the walker then rejects 1 as the next token.
TokenEnd scanNumber(const char* p, const char* end) {
  TokenEnd token;
  const auto fail = [&](const char* context) {
    // Running out of text reports an unexpected end rather than a bad byte: a lone - at the end
    // gives Failure{}, while -x fails at x.
    token.failure = p == end ? Failure{} : Failure{p, context};
    return token;
  };
  if (*p == '-') {
    ++p;
    if (p == end || !isDigit(*p)) return fail("in numeric literal");
  }
  if (*p == '0') {
    ++p;
  } else {
    while (p < end && isDigit(*p)) ++p;
  }
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return fail("after decimal point in numeric literal");
    while (p < end && isDigit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !isDigit(*p)) return fail("in exponent of numeric literal");
    while (p < end && isDigit(*p)) ++p;
  }
  token.end = p;
  return token;
}

// The caller has matched the first letter, so checking starts at index 1. The rows of contexts
// follow Scalar order, and each column names the letter expected at that index.
TokenEnd scanLiteral(const char* p, const char* end, Scalar kind) {
  static constexpr std::string_view words[] = {"", "true", "false", "null"};
  static constexpr const char* contexts[4][5] = {
      {},
      {"", "in literal true (expecting 'r')", "in literal true (expecting 'u')",
       "in literal true (expecting 'e')"},
      {"", "in literal false (expecting 'a')", "in literal false (expecting 'l')",
       "in literal false (expecting 's')", "in literal false (expecting 'e')"},
      {"", "in literal null (expecting 'u')", "in literal null (expecting 'l')",
       "in literal null (expecting 'l')"},
  };
  const auto index = static_cast<std::size_t>(kind);
  const std::string_view word = words[index];
  TokenEnd token;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (p + i == end) {
      token.failure = Failure{};
      return token;
    }
    // For trx, index 2 differs, so the failure is at x with "in literal true (expecting 'u')".
    if (p[i] != word[i]) {
      token.failure = Failure{p + i, contexts[index][i]};
      return token;
    }
  }
  // Nothing after the word is checked here; in truex the walker meets x as the next token and
  // rejects it.
  token.end = p + word.size();
  return token;
}

}  // namespace detail
}  // namespace orvanta::jsonscan
