// A small URL parser for manifest and site URLs: the scheme is any
// letter-led run before the first ":" (so "myhost:3000" has the scheme
// "myhost"), a text without a scheme is a path, hosts may hold "_", "!" and
// the other sub-delimiters, and the path is kept as written (decoded, never
// normalised: "a//b/../c" stays).
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::dynamicservice {

struct ParsedURL {
  std::string scheme;    // lower-cased
  std::string opaque;    // "b/c" of "a:b/c"
  std::string userinfo;  // as written, without the "@"
  bool hasUserinfo = false;
  std::string host;         // with the port; percent escapes decoded
  std::string path;         // decoded
  std::string rawPath;      // as written
  std::string rawQuery;     // after "?", as written
  bool forceQuery = false;  // a lone "?" at the end
  std::string rawFragment;  // after "#", as written
};

// Fails on control characters, a ":" first, a bad port, a bad percent
// escape, a character a host may not hold, and a colon in the first segment
// of a relative path. Error texts read `parse "<url>": <reason>`.
Result<ParsedURL> parseURL(std::string_view text);

// The host without its port and without the brackets of an IPv6 address.
std::string hostName(const ParsedURL& url);

// The URL written back: scheme, "//", user information, host, the path with
// the characters a path may not hold escaped, query and fragment.
std::string urlString(const ParsedURL& url);

}  // namespace orvanta::dynamicservice
