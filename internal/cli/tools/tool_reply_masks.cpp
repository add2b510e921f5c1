#include "internal/cli/tools/tool_reply_masks.h"

#include <algorithm>
#include <vector>

namespace orvanta::cli {
namespace {

std::vector<toolReplyMaskEntry>& programMasks() {
  static std::vector<toolReplyMaskEntry> masks;
  return masks;
}

}  // namespace

void registerToolReplyMask(toolReplyMaskEntry entry) {
  std::vector<toolReplyMaskEntry>& masks = programMasks();
  auto same = [&](const toolReplyMaskEntry& known) { return known.toolID == entry.toolID; };
  auto found = std::find_if(masks.begin(), masks.end(), same);
  if (found != masks.end()) {
    *found = std::move(entry);
  } else {
    masks.push_back(std::move(entry));
  }
}

const toolReplyMaskEntry* toolReplyMaskFor(std::string_view toolID) {
  for (const toolReplyMaskEntry& entry : programMasks()) {
    if (entry.toolID == toolID) return &entry;
  }
  return nullptr;
}

}  // namespace orvanta::cli
