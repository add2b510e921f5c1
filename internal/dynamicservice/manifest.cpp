/*
 * Writes manifests as JSON and builds the not-found error, which IsNotFound recognizes by its
 * exact message at any depth of an error's cause chain.
 */
#include "internal/dynamicservice/manifest.h"

namespace orvanta::dynamicservice {
namespace {

constexpr std::string_view notFoundText = "dynamic service not found";

}  // namespace

Result<std::string> encodeManifest(const Manifest& manifest, JSONWriter::Style style) {
  return encodeJSON(manifest, style);
}

Error ErrNotFound() { return Error(std::string(notFoundText)); }

bool IsNotFound(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->message() == notFoundText) return true;
  }
  return false;
}

}  // namespace orvanta::dynamicservice
