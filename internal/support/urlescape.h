// URL pieces: one path segment, query strings, and the pre-escaping of a
// request target before it reaches the HTTP library.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// One URL path segment: A-Z a-z 0-9 and - _ . ~ $ & + : = @ kept, every other
// byte as %XX with upper-case hex digits.
std::string escapePathSegment(std::string_view segment);

// One query component: A-Z a-z 0-9 - _ . ~ kept, a blank as "+", every other
// byte as %XX (upper-case).
std::string escapeQueryComponent(std::string_view component);

// "k=v&k2=v2" with keys in byte order; the values of one key keep their order.
std::string encodeQuery(const std::map<std::string, std::vector<std::string>>& values);

// A request target (path and query) with blanks, control bytes and bytes >=
// 0x80 written as %XX (upper-case); everything else untouched, "/../" included.
std::string escapeRequestTarget(std::string_view target);

}  // namespace orvanta
