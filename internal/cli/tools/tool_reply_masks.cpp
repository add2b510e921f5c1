#include "internal/cli/tools/tool_reply_masks.h"

#include <algorithm>

namespace orvanta::cli {

void toolReplyMasks::add(toolReplyMaskEntry entry) {
  auto same = [&](const toolReplyMaskEntry& known) { return known.toolID == entry.toolID; };
  auto found = std::find_if(entries_.begin(), entries_.end(), same);
  if (found != entries_.end()) {
    *found = std::move(entry);
  } else {
    entries_.push_back(std::move(entry));
  }
}

const toolReplyMaskEntry* toolReplyMasks::find(std::string_view toolID) const {
  for (const toolReplyMaskEntry& entry : entries_) {
    if (entry.toolID == toolID) return &entry;
  }
  return nullptr;
}

Error maskedRequestError(const toolReplyMaskEntry& secrets, const Error& error) {
  const int status = error.httpStatus();
  if (status == 0) return error;
  // The platform client's text: this start, then the trimmed body. A text
  // of another form may hold the body anywhere, so none of it is kept.
  const std::string start = "request failed with status " + std::to_string(status) + ": ";
  std::string_view message = error.message();
  std::optional<std::string> masked;
  if (message.starts_with(start)) {
    std::string_view body = message.substr(start.size());
    masked = body.empty() ? std::string() : secrets.mask(body);
  }
  Error replaced(start + (masked ? *masked : secrets.withheldBody));
  replaced.withHTTPStatus(status);
  return replaced;
}

}  // namespace orvanta::cli
