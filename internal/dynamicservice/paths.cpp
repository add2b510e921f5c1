/*
 * Joins path parts and takes a path's last element, both purely lexically through cleanPath.
 */
#include "internal/dynamicservice/paths.h"

namespace orvanta::dynamicservice {

std::string joinPath(std::string_view a, std::string_view b) {
  // Empty parts are skipped rather than joined, so joinPath("", "service.yaml") gives service.yaml
  // and not /service.yaml.
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  return cleanPath(std::string(a) + "/" + std::string(b));
}

std::string joinPath(std::string_view a, std::string_view b, std::string_view c) {
  return joinPath(joinPath(a, b), c);
}

std::string lastElement(std::string_view path) {
  const std::string cleaned = cleanPath(path);
  // The root is handled first because the text after its only slash would be empty.
  if (cleaned == "/") return "/";
  const std::size_t slash = cleaned.rfind('/');
  return slash == std::string::npos ? cleaned : cleaned.substr(slash + 1);
}

}  // namespace orvanta::dynamicservice
