/*
 * Percent-escapes URL pieces byte by byte. Each function keeps a fixed set of bytes and writes
 * every other byte through appendPercent, without decoding escapes already present: a '%' becomes
 * %25 in segments and query components but passes through escapeRequestTarget. encodeQuery joins
 * the escaped pairs with '&' in the map's key order.
 */
#include "internal/support/urlescape.h"

#include <string_view>

namespace orvanta {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

bool keptInPathSegment(unsigned char c) {
  return isUnreserved(c) ||
         std::string_view("$&+:=@").find(static_cast<char>(c)) != std::string_view::npos;
}

// For 0xC3 this appends '%', then kUpperHex[12] 'C' and kUpperHex[3] '3', giving "%C3".
void appendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 0xF];
}

}  // namespace

std::string escapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char ch : segment) {
    const auto c = static_cast<unsigned char>(ch);
    if (keptInPathSegment(c)) {
      out += ch;
    } else {
      appendPercent(out, c);
    }
  }
  return out;
}

// Since a blank becomes '+', a literal '+' must not stay as it is; it is not unreserved, so it
// becomes %2B.
std::string escapeQueryComponent(std::string_view component) {
  std::string out;
  out.reserve(component.size());
  for (char ch : component) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendPercent(out, c);
    }
  }
  return out;
}

// A key whose list is empty adds nothing; '&' goes only before the second and later pairs.
std::string encodeQuery(const std::map<std::string, std::vector<std::string>>& values) {
  std::string out;
  for (const auto& [key, list] : values) {
    const std::string escapedKey = escapeQueryComponent(key);
    for (const std::string& value : list) {
      if (!out.empty()) out += '&';
      out += escapedKey;
      out += '=';
      out += escapeQueryComponent(value);
    }
  }
  return out;
}

std::string escapeRequestTarget(std::string_view target) {
  std::string out;
  out.reserve(target.size());
  for (char ch : target) {
    const auto c = static_cast<unsigned char>(ch);
    // Blank and controls at 0x20 and below, DEL and every byte from 0x80 up.
    if (c <= 0x20 || c >= 0x7F) {
      appendPercent(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace orvanta
