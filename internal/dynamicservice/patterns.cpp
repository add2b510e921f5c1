/*
 * Hand-written scanners and normalisers for the manifest's text rules. The slug checks compare
 * ASCII bytes only, so every byte of a non-ASCII letter fails them.
 */
#include "internal/dynamicservice/patterns.h"

#include <unordered_set>

#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isSlugChar(char c) { return isLowerAlnum(c) || c == '.' || c == '_' || c == '-'; }

bool matchesSlugWith(std::string_view text, bool allowDots) {
  // A slug must start and end with a lower-case letter or digit; a one-character text passes when
  // that character does, since front and back are the same.
  if (text.empty() || !isLowerAlnum(text.front()) || !isLowerAlnum(text.back())) return false;
  for (char c : text) {
    // Dots are refused only for operation slugs, so web.search_v2 is a slug but not an operation
    // slug.
    if (!isSlugChar(c) || (c == '.' && !allowDots)) return false;
  }
  return true;
}

}  // namespace

bool matchesSlug(std::string_view text) { return matchesSlugWith(text, true); }

bool matchesOperationSlug(std::string_view text) { return matchesSlugWith(text, false); }

std::vector<std::string_view> templateReferences(std::string_view text) {
  // The views point into the given text, so they stay valid only as long as that text does.
  std::vector<std::string_view> found;
  std::size_t from = 0;
  for (;;) {
    std::size_t start = text.find("${", from);
    if (start == std::string_view::npos) return found;
    std::size_t close = text.find('}', start + 2);
    if (close == std::string_view::npos) return found;
    if (close == start + 2) {  // "${}" holds no name; a match may still begin later
      from = start + 1;
      continue;
    }
    found.push_back(text.substr(start + 2, close - start - 2));
    // Scanning resumes after the closing brace, so references never overlap; for "${a${b}" the one
    // match is "a${b".
    from = close + 1;
  }
}

std::string replaceNonSlugRuns(std::string_view text, std::string_view with) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  // Only the first character of each run emits `with`, so "my_shop!!x y" with "-" gives
  // "my_shop-x-y".
  for (char c : text) {
    if (isSlugChar(c)) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += with;
      inRun = true;
    }
  }
  return out;
}

std::string normalizeDefault(std::string_view value, std::string_view fallback) {
  std::string normalized = toLowerAscii(trimSpace(value));
  return normalized.empty() ? std::string(fallback) : normalized;
}

std::vector<std::string> cleanStrings(const std::vector<std::string>& texts) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& text : texts) {
    std::string trimmed = trimSpace(text);
    // Repeats are found on the trimmed text and case matters, so " a " and "a" collapse into one
    // while "b" and "B" are both kept.
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    kept.push_back(std::move(trimmed));
  }
  return kept;
}

bool allowedHTTPMethod(std::string_view method) {
  const std::string upper = toUpperAscii(trimSpace(method));
  return upper == "GET" || upper == "PUT" || upper == "POST" || upper == "PATCH" ||
         upper == "DELETE";
}

std::string CanonicalOperationID(std::string_view serviceID, std::string_view operationID) {
  std::string service = trimSpace(serviceID);
  std::string operation = trimSpace(operationID);
  if (service.empty()) return operation;
  if (operation.empty()) return service;
  return service + "." + operation;
}

}  // namespace orvanta::dynamicservice
