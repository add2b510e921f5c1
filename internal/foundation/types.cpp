/*
 * Holds the fixed list of operation action words and checks text against it; NormalizeAction trims
 * and lower-cases before the exact match that ValidAction does, so " Read " becomes "read" and any
 * unknown word becomes the empty text.
 */
#include "internal/foundation/types.h"

#include <algorithm>

#include "internal/support/text.h"

namespace orvanta::foundation {

const std::vector<std::string>& actionWords() {
  // A function-local static is built once, on the first call, so the returned reference stays
  // valid for the rest of the program.
  static const std::vector<std::string> words = {
      "read",   "lease",  "create",  "delete",  "deploy",   "invoke",
      "tarvel", "update", "monitor", "publish", "complete",
  };
  return words;
}

bool ValidAction(std::string_view action) {
  const auto& words = actionWords();
  return std::find(words.begin(), words.end(), action) != words.end();
}

Action NormalizeAction(std::string_view text) {
  Action normalized = toLowerAscii(trimSpace(text));
  return ValidAction(normalized) ? normalized : Action();
}

void writeJSON(JSONWriter& w, const ResourceEffect& effect) {
  orvanta::writeJSON<ResourceEffect>(w, effect);
}

bool readJSON(const JSON& value, ResourceEffect& effect) {
  return orvanta::readJSON<ResourceEffect>(value, effect);
}

}  // namespace orvanta::foundation
