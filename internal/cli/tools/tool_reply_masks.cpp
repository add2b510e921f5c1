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

}  // namespace orvanta::cli
