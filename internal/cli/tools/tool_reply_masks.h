// Tools whose replies hold secrets. The runner masks such a reply the moment
// it arrives, so every output of a call (envelope, event lines, the raw
// body, the text, invoke's output, the error line of a failed request) sees
// only the masked form; only callers that hand a successful reply to a
// renderer of their own, which masks unless the user asks to reveal, take it
// as received. The masks of higher folders are added by the program's root.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/support/error.h"

namespace orvanta::cli {

// The reply with its secrets masked; empty when it cannot be masked (it is
// then refused with the entry's refusal, and nothing of it is printed).
using toolReplyMask = std::function<std::optional<std::string>(std::string_view body)>;

struct toolReplyMaskEntry {
  std::string toolID;  // compared exactly, as the renderers compare ids
  toolReplyMask mask;
  std::string refusal;  // the error text when the mask fails
  // Stands in an error line for a reply body that cannot be masked.
  std::string withheldBody;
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

// The error of a request that the platform answered with a status outside
// 200-299 ("request failed with status %d: <body>"), with the body masked;
// a body that cannot be masked gives way to the entry's withheld text.
// Errors without a status are answered unchanged.
Error maskedRequestError(const toolReplyMaskEntry& secrets, const Error& error);

}  // namespace orvanta::cli
