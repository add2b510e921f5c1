#include "internal/dynamicservice/manifest.h"

namespace orvanta::dynamicservice {
namespace {

constexpr std::string_view notFoundText = "dynamic service not found";

}  // namespace

Result<std::string> encodeManifest(const Manifest& manifest, JSONWriter::Style style) {
  return encodeJSON(manifest, style);
}

bool readJSON(const JSON& value, ReplyTime& time) {
  if (!value.is_string()) return false;
  auto moment = parseRFC3339(value.get_ref<const std::string&>());
  if (!moment) return false;
  time.moment = *moment;
  return true;
}

void writeJSON(JSONWriter& w, const ReplyTime& time) { w.string(formatRFC3339UTC(time.moment)); }

Error ErrNotFound() { return Error(std::string(notFoundText)); }

bool IsNotFound(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->message() == notFoundText) return true;
  }
  return false;
}

}  // namespace orvanta::dynamicservice
