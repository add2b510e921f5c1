// The manifest's text rules: slugs, ${...} references, and the small
// normalisers that the service manifest, the site compiler and the built-in
// templates share. Each matcher is a plain scan with the meaning of its
// pattern:
//   slug            ^[a-z0-9][a-z0-9._-]*[a-z0-9]$|^[a-z0-9]$
//   operation slug  ^[a-z0-9][a-z0-9_-]*[a-z0-9]$|^[a-z0-9]$
//   reference       \$\{([^}]+)\}   (ends at the first closing brace)
//   non-slug run    [^a-z0-9._-]+
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::dynamicservice {

bool matchesSlug(std::string_view text);
bool matchesOperationSlug(std::string_view text);

// The captured texts of every reference in the text, in order, untrimmed.
std::vector<std::string_view> templateReferences(std::string_view text);

// Every run of characters that may not stand in a slug replaced by `with`.
std::string replaceNonSlugRuns(std::string_view text, std::string_view with);

// The value trimmed and lower-cased, or the fallback when that is empty.
std::string normalizeDefault(std::string_view value, std::string_view fallback);

// Each text trimmed; empty texts and repeats of an earlier kept text dropped.
std::vector<std::string> cleanStrings(const std::vector<std::string>& texts);

// GET, PUT, POST, PATCH or DELETE after trimming and upper-casing.
bool allowedHTTPMethod(std::string_view method);

// "service.operation" of the trimmed ids; either alone when the other is empty.
std::string CanonicalOperationID(std::string_view serviceID, std::string_view operationID);

}  // namespace orvanta::dynamicservice
