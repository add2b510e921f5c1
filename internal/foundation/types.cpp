#include "internal/foundation/types.h"

#include <algorithm>

#include "internal/support/text.h"

namespace orvanta::foundation {

const std::vector<std::string>& actionWords() {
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

void writeJson(JsonWriter& w, const ResourceEffect& effect) {
  w.beginObject()
      .memberOmitEmpty("action", effect.Action)
      .memberOmitEmpty("resource", effect.Resource)
      .memberOmitEmpty("resource_id_param", effect.ResourceIDParam)
      .memberOmitEmpty("provider", effect.Provider)
      .memberOmitEmpty("side_effects", effect.SideEffects)
      .memberOmitEmpty("destructive", effect.Destructive)
      .endObject();
}

bool readJson(const Json& value, ResourceEffect& effect) {
  return ObjectReader(value)
      .text("action", effect.Action)
      .text("resource", effect.Resource)
      .text("resource_id_param", effect.ResourceIDParam)
      .text("provider", effect.Provider)
      .flag("side_effects", effect.SideEffects)
      .flag("destructive", effect.Destructive)
      .ok();
}

}  // namespace orvanta::foundation
