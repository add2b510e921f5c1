/*
 * Parses URL text into a ParsedURL in stages and writes it back. parseURL cuts the text at the
 * first "#", then parseWithoutFragment rejects control bytes, splits off the scheme and the query,
 * and decides between an opaque part and a hierarchical one. For a hierarchical part it parses an
 * authority after "//" (user information, then a host with its port) and decodes the path.
 * unescape serves every part and adds host-only rules. hostName strips the port and brackets from
 * a parsed host, and urlString rebuilds the text, escaping the path and fragment with the pathChar
 * set.
 */
#include "internal/dynamicservice/url.h"

#include <cctype>
#include <cstring>
#include <optional>

namespace orvanta::dynamicservice {
namespace {

// ASCII-only tests that do not depend on the locale, unlike the <cctype> ones.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }

// Gives -1 for a non-hex character; callers test for a negative value.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool hasControlByte(std::string_view text) {
  for (char ch : text) {
    // The cast keeps bytes at or above 0x80 (such as UTF-8) from turning negative, so only bytes
    // below 0x20 and DEL count.
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The scheme before the first ":", empty when the text has none. Fails for a
// text that begins with ":".
Result<std::pair<std::string_view, std::string_view>> splitScheme(std::string_view text) {
  using Split = std::pair<std::string_view, std::string_view>;
  // Letters always continue the scheme, and digits, "+", "-" and "." continue it only after the
  // first character. "1a:b" stops at its first character and returns no scheme; "myhost:3000"
  // splits into "myhost" and "3000".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isAlpha(c)) continue;
    if (isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return Split{{}, text};
      continue;
    }
    if (c == ':') {
      if (i == 0) return Error("missing protocol scheme");
      return Split{text.substr(0, i), text.substr(i + 1)};
    }
    // Any other character before a colon means there is no scheme, so "${BASE}/x" and "/api:x"
    // stay whole.
    return Split{{}, text};
  }
  return Split{{}, text};
}

// Only Part::host changes what unescape accepts; the other values just decode.
enum class Part { host, userinfo, path, fragment };

// Characters a host may hold unescaped besides letters and digits.
bool hostChar(char c) { return std::strchr("-._~!$&'()*+,;=:[]<>\"", c) != nullptr; }

// "@" is allowed because parseAuthority splits at the last "@", so earlier ones belong to the user
// information.
bool userinfoChar(char c) { return isAlnum(c) || std::strchr("-._:~!$&'()*+,;=%@", c) != nullptr; }

// Percent escapes decoded; a malformed escape fails, and in a host so do
// escapes of ASCII bytes (other than "%25") and characters a host may not hold.
Result<std::string> unescape(std::string_view text, Part part) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Two characters must follow the "%". For "%4" at the end, i + 2 equals the size and the
      // escape fails; the message shows what is left, up to three characters.
      if (i + 2 >= text.size()) {
        return Error("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
      }
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high < 0 || low < 0) {
        return Error("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
      }
      // A high digit below 8 means an ASCII byte, so in a host only "%25" may escape one. Escapes
      // of bytes from 0x80 upward, such as UTF-8 sequences, pass.
      if (part == Part::host && high < 8 && text.substr(i, 3) != "%25") {
        return Error("invalid URL escape \"" + std::string(text.substr(i, 3)) + "\"");
      }
      // Two hex digits make one byte: "%20" gives 2 * 16 + 0 = 32, a space.
      out += static_cast<char>(high * 16 + low);
      i += 2;
      continue;
    }
    if (part == Part::host && static_cast<unsigned char>(c) < 0x80 && !isAlnum(c) && !hostChar(c)) {
      return Error("invalid character \"" + std::string(1, c) + "\" in host name");
    }
    out += c;
  }
  return out;
}

// ":" followed by digits only, or nothing.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() != ':') return false;
  for (char c : port.substr(1)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// For a bracketed host the port is whatever follows the last "]"; otherwise it is what follows the
// last ":". Either way the port stays in the returned text, so "Shop.Web:8443" is kept whole.
Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) return Error("missing ']' in host");
    std::string_view port = host.substr(close + 1);
    if (!validOptionalPort(port)) {
      return Error("invalid port \"" + std::string(port) + "\" after host");
    }
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = host.substr(colon);
    if (!validOptionalPort(port)) {
      return Error("invalid port \"" + std::string(port) + "\" after host");
    }
  }
  return unescape(host, Part::host);
}

Status parseAuthority(std::string_view authority, ParsedURL& url) {
  // Splitting at the last "@" lets the user information hold "@". The host is parsed first, so a
  // host error is reported ahead of a user-information error.
  const std::size_t at = authority.rfind('@');
  std::string_view hostPart = at == std::string_view::npos ? authority : authority.substr(at + 1);
  auto host = parseHost(hostPart);
  if (!host) return host.error();
  url.host = std::move(*host);
  if (at == std::string_view::npos) return okStatus();
  std::string_view userinfo = authority.substr(0, at);
  for (char c : userinfo) {
    if (!userinfoChar(c)) return Error("invalid user information");
  }
  // The decoded text only proves that the escapes are well formed; the user information is stored
  // as written.
  auto decoded = unescape(userinfo, Part::userinfo);
  if (!decoded) return decoded.error();
  url.userinfo = std::string(userinfo);
  url.hasUserinfo = true;
  return okStatus();
}

Status parseWithoutFragment(std::string_view text, ParsedURL& url) {
  if (hasControlByte(text)) return Error("invalid control character in URL");
  auto split = splitScheme(text);
  if (!split) return split.error();
  std::string_view rest = split->second;
  // Lower-casing the scheme turns "HTTPS" into "https".
  for (char c : split->first) url.scheme += static_cast<char>(std::tolower(c));
  // A single "?" that ends the text sets forceQuery and leaves rawQuery empty. Otherwise the first
  // "?" starts rawQuery, so "a?b?c" gives the query "b?c".
  if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    url.forceQuery = true;
    rest.remove_suffix(1);
  } else if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // With a scheme, a rest that does not begin with "/" is opaque: "myhost:3000" gives the opaque
  // part "3000" and no host or path. Without a scheme, a colon in the first segment fails, as for
  // "1a:b".
  if (rest.empty() || rest.front() != '/') {
    if (!url.scheme.empty()) {
      url.opaque = std::string(rest);
      return okStatus();
    }
    std::string_view firstSegment = rest.substr(0, rest.find('/'));
    if (firstSegment.find(':') != std::string_view::npos) {
      return Error("first path segment in URL cannot contain colon");
    }
  }
  const bool threeSlashes = rest.substr(0, 3) == "///";
  if ((!url.scheme.empty() || !threeSlashes) && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    const std::size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    if (slash != std::string_view::npos) authority = authority.substr(0, slash);
    ORV_TRY(parseAuthority(authority, url));
  }
  // The path is decoded into path and kept as written in rawPath: "/p%20q" gives "/p q" and
  // "/p%20q".
  auto path = unescape(rest, Part::path);
  if (!path) return path.error();
  url.path = std::move(*path);
  url.rawPath = std::string(rest);
  return okStatus();
}

// Characters a path may hold as they are; every other byte is escaped.
bool pathChar(unsigned char c) {
  // "%" is in the set, so escapes already present in rawPath pass through unchanged and are not
  // escaped twice. A space, "?", "#" and every byte at or above 0x80 are escaped.
  return c < 0x80 && (isAlnum(static_cast<char>(c)) ||
                      std::strchr("-._~!$&'()*+,;=:@/%", static_cast<char>(c)) != nullptr);
}

std::string escapeForPath(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (pathChar(c)) {
      out += static_cast<char>(c);
    } else {
      // The byte is written as two upper-case hex digits of its high and low halves; a space
      // (0x20) becomes "%20".
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

}  // namespace

Result<ParsedURL> parseURL(std::string_view text) {
  // substr with npos keeps the whole text when there is no "#".
  const std::size_t hash = text.find('#');
  std::string_view main = text.substr(0, hash);
  ParsedURL url;
  if (Status parsed = parseWithoutFragment(main, url); !parsed) {
    // This error quotes only the text before "#", while a fragment error below quotes the whole
    // text.
    return Error("parse \"" + std::string(main) + "\": " + parsed.error().message());
  }
  if (hash != std::string_view::npos) {
    std::string_view fragment = text.substr(hash + 1);
    // The fragment is decoded only to check its escapes; rawFragment keeps it as written.
    auto decoded = unescape(fragment, Part::fragment);
    if (!decoded) return Error("parse \"" + std::string(text) + "\": " + decoded.error().message());
    url.rawFragment = std::string(fragment);
  }
  return url;
}

std::string hostName(const ParsedURL& url) {
  std::string_view host = url.host;
  // A bracketed host gives what lies inside the brackets: "[::1]:80" gives "::1". Without a "]",
  // everything after the "[" is returned.
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    return std::string(close == std::string_view::npos ? host.substr(1)
                                                       : host.substr(1, close - 1));
  }
  const std::size_t colon = host.rfind(':');
  // Only a suffix of ":" and digits is removed: "Shop.Web:8443" gives "Shop.Web", while "a:b"
  // stays whole.
  if (colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    host = host.substr(0, colon);
  }
  return std::string(host);
}

std::string urlString(const ParsedURL& url) {
  std::string out;
  if (!url.scheme.empty()) out += url.scheme + ":";
  if (!url.opaque.empty()) {
    out += url.opaque;
  } else {
    if (!url.scheme.empty() || !url.host.empty() || url.hasUserinfo) {
      if (!url.host.empty() || !url.rawPath.empty() || url.hasUserinfo) out += "//";
      if (url.hasUserinfo) out += url.userinfo + "@";
      out += url.host;
    }
    // For a URL from parseURL, a path after an authority always begins with "/". This branch only
    // matters for a host paired with a path that does not.
    if (!url.rawPath.empty() && url.rawPath.front() != '/' && !url.host.empty()) out += '/';
    out += escapeForPath(url.rawPath);
  }
  if (url.forceQuery || !url.rawQuery.empty()) out += "?" + url.rawQuery;
  if (!url.rawFragment.empty()) out += "#" + escapeForPath(url.rawFragment);
  return out;
}

}  // namespace orvanta::dynamicservice
