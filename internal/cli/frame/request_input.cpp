/*
 * Checks what commands put into requests. The --input text must decode to a JSON object or null,
 * and an id must become a single escaped URL path segment, rejecting empty, "." and "..".
 */
#include "internal/cli/frame/request_input.h"

#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {

Result<JSON> decodeInputObject(std::string_view text) {
  auto parsed = parseJSON(text);
  if (!parsed || !(parsed->is_object() || parsed->is_null())) {
    return Error("--input must be a JSON object");
  }
  return std::move(*parsed);
}

Result<std::string> idPathSegment(std::string_view kind, std::string_view id) {
  if (id.empty() || id == "." || id == "..") {
    return Error("invalid " + std::string(kind) + " " + quote(id));
  }
  return escapePathSegment(id);
}

}  // namespace orvanta::cli
