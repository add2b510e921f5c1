/*
 * Reads a record's time member from JSON text through parseRFC3339 and writes it as RFC 3339 in
 * UTC; a failed read leaves the time untouched.
 */
#include "internal/support/rfc3339_time.h"

namespace orvanta {

bool readJSON(const JSON& value, RFC3339Time& time) {
  if (!value.is_string()) return false;
  auto moment = parseRFC3339(value.get_ref<const std::string&>());
  if (!moment) return false;
  time.moment = *moment;
  return true;
}

void writeJSON(JSONWriter& w, const RFC3339Time& time) { w.string(formatRFC3339UTC(time.moment)); }

}  // namespace orvanta
