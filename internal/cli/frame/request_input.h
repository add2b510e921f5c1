// What commands put into their requests: the "--input" object and the ids
// placed in paths.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// The text decoded as a JSON object, or the JSON null (sent as null); any
// other text fails with "--input must be a JSON object".
Result<JSON> decodeInputObject(std::string_view text);

// An id as one URL path segment; an empty id, "." and "..", which would
// change the path, fail with "invalid <kind> %q".
Result<std::string> idPathSegment(std::string_view kind, std::string_view id);

}  // namespace orvanta::cli
