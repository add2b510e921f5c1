// Pieces of the HTTP exchange shared by the clients in client.cpp and
// http_send.cpp.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::cli {

// A URL ready for the HTTP library: blanks, control bytes and bytes >= 0x80
// escaped, everything else (dot segments included) kept; fails when it does
// not parse as an http or https URL.
struct RequestURL {
  std::string text;
  std::string host;  // as written in the URL, brackets of an IPv6 literal included
};
Result<RequestURL> formRequestURL(std::string_view url);

// "content-TYPE" -> "Content-Type": the first letter and every letter after a
// hyphen upper-case, the other letters lower-case.
std::string canonicalHeaderName(std::string_view name);

// localhost, 127.0.0.0/8 and ::1: never reached through a proxy.
bool isLoopbackHost(std::string_view host);

}  // namespace orvanta::cli
