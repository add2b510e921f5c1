#include "internal/support/text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "internal/support/utf8.h"

namespace orvanta {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Writes `digits` nibbles, most significant first; appendHex(out, 0x1b, 4) appends "001b".
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kLowerHex[(value >> shift) & 0xF]);
  }
}

// The escape of an ASCII byte, or nullptr when it needs none.
const char* shortEscape(char c) {
  static constexpr std::pair<char, const char*> kEscapes[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\a', "\\a"}, {'\b', "\\b"}, {'\f', "\\f"},
      {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}, {'\v', "\\v"}};
  for (const auto& [byte, escape] : kEscapes) {
    if (byte == c) return escape;
  }
  return nullptr;
}

void appendQuotedCodePoint(std::string& out, std::string_view text, std::size_t at,
                           const DecodedCodePoint& decoded) {
  // An invalid sequence is written as one escaped byte, "\xNN".
  if (!decoded.valid) {
    out += "\\x";
    appendHex(out, static_cast<unsigned char>(text[at]), 2);
    return;
  }
  const char32_t c = decoded.codePoint;
  if (c < 0x80) {
    if (const char* escape = shortEscape(static_cast<char>(c))) {
      out += escape;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      appendHex(out, c, 2);
    } else {
      out.push_back(static_cast<char>(c));
    }
  } else if (isPrintableCodePoint(c)) {
    // The original bytes are copied, not re-encoded.
    out.append(text.substr(at, decoded.length));
  } else if (c <= 0xFFFF) {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

// Length of the white space starting at `at`, 0 when there is none.
std::size_t spaceLength(std::string_view text, std::size_t at) {
  DecodedCodePoint decoded = decodeCodePoint(text, at);
  return decoded.valid && isUnicodeSpace(decoded.codePoint) ? decoded.length : 0;
}

// Length of the white space that ends at `end`, 0 when there is none. Every
// white-space code point is at most three bytes long.
std::size_t spaceLengthBefore(std::string_view text, std::size_t end) {
  // The first valid decode that ends exactly at `end` decides. If it is not white space the answer
  // is 0 at once, without trying longer lengths.
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    DecodedCodePoint decoded = decodeCodePoint(text, end - length);
    if (decoded.valid && decoded.length == length) {
      return isUnicodeSpace(decoded.codePoint) ? length : 0;
    }
  }
  return 0;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    DecodedCodePoint decoded = decodeCodePoint(text, at);
    appendQuotedCodePoint(out, text, at, decoded);
    at += decoded.length;
  }
  out.push_back('"');
  return out;
}

std::size_t codePointCount(std::string_view text) {
  std::size_t count = 0;
  // Each step counts one code point, an invalid byte included, and advances by the decoded length.
  for (std::size_t at = 0; at < text.size(); at += decodeCodePoint(text, at).length) ++count;
  return count;
}

// Width is counted in code points, not display columns. Longer text is returned whole, not cut.
std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text);
  std::size_t count = codePointCount(text);
  if (count < width) out.append(width - count, ' ');
  return out;
}

bool isUnicodeSpace(char32_t c) {
  constexpr std::u32string_view kSingles =
      U"\t\n\v\f\r \u0085\u00A0\u1680\u2028\u2029\u202F\u205F\u3000";
  // Besides the listed singles, U+2000 to U+200A counts as space.
  return kSingles.find(c) != std::u32string_view::npos || (c >= U'\u2000' && c <= U'\u200A');
}

std::string_view trimSpaceView(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length = spaceLength(text, begin);
    if (length == 0) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t length = spaceLengthBefore(text, end);
    if (length == 0) break;
    end -= length;
  }
  // For all-space text the back loop stops at `begin`, so the result is empty.
  return text.substr(begin, end - begin);
}

std::string trimSpace(std::string_view text) { return std::string(trimSpaceView(text)); }

// Runs of white space separate fields, so leading, trailing or repeated space yields no empty
// field; "  a  b " gives {"a", "b"}.
std::vector<std::string> splitFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t fieldStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t space = spaceLength(text, at);
    if (space == 0) {
      at += decodeCodePoint(text, at).length;
      continue;
    }
    if (at > fieldStart) fields.emplace_back(text.substr(fieldStart, at - fieldStart));
    at += space;
    fieldStart = at;
  }
  if (at > fieldStart) fields.emplace_back(text.substr(fieldStart, at - fieldStart));
  return fields;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upperAscii);
  return out;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  // The size check comes first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

std::string joinTexts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string trimTrailing(std::string_view text, char suffix) {
  // Text made only of `suffix` gives npos and so an empty result; "ab\n\n" with '\n' gives "ab".
  std::size_t end = text.find_last_not_of(suffix);
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string trimTrailingNewlines(std::string_view text) { return trimTrailing(text, '\n'); }

std::string shellQuote(std::string_view text) {
  // Empty text still has to be one shell word, hence the pair of quotes.
  if (text.empty()) return "''";
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Each single quote closes the quoting, adds a double-quoted ', and reopens it; "it's"
      // becomes 'it'"'"'s'.
      quoted += "'\"'\"'";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool isPlainWord(std::string_view text, std::string_view punctuation) {
  // std::all_of is true for empty text. Only ASCII letters, digits and the given punctuation
  // characters pass.
  return std::all_of(text.begin(), text.end(), [punctuation](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.find(c) != std::string_view::npos;
  });
}

}  // namespace orvanta
