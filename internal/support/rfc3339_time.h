// The time members of records: RFC 3339 text when read (fractional seconds
// allowed), RFC 3339 in UTC when written.
#pragma once

#include "internal/support/json.h"
#include "internal/support/timefmt.h"

namespace orvanta {

// As a record member, absent or null leaves it as it is (unset when held as
// std::optional<RFC3339Time>, the zero time otherwise), and any other value
// (a number, the empty text, a text that is no RFC 3339 time) makes the
// whole record unreadable.
struct RFC3339Time {
  Timestamp moment;
};
bool readJSON(const JSON& value, RFC3339Time& time);
void writeJSON(JSONWriter& w, const RFC3339Time& time);

}  // namespace orvanta
