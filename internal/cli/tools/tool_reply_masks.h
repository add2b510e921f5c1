// Tools whose replies hold secrets. The runner masks such a reply the moment
// it arrives, so every output of a call (envelope, event lines, the raw
// body, the text, invoke's output) sees only the masked form; only callers
// that hand the reply to a renderer of their own, which masks unless the
// user asks to reveal, take it as received. The masks of higher folders are
// added by the program's root.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::cli {

// The reply with its secrets masked; empty when it cannot be masked (it is
// then refused with the entry's refusal, and nothing of it is printed).
using toolReplyMask = std::function<std::optional<std::string>(std::string_view body)>;

struct toolReplyMaskEntry {
  std::string toolID;  // compared exactly, as the renderers compare ids
  toolReplyMask mask;
  std::string refusal;  // the error text when the mask fails
};

class toolReplyMasks {
 public:
  // A second entry for a tool id replaces the first.
  void add(toolReplyMaskEntry entry);
  // The entry of the tool id, or nullptr when its replies hold no secret.
  const toolReplyMaskEntry* find(std::string_view toolID) const;

 private:
  std::vector<toolReplyMaskEntry> entries_;
};

}  // namespace orvanta::cli
