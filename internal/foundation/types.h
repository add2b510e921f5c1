// The vocabulary that tools and service operations share: operation action
// words and the declared effect of an operation on a resource.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/support/json.h"
#include "internal/support/json_record.h"

namespace orvanta::foundation {

// One operation action word. Records carry it as written; only
// NormalizeAction and ValidAction look at it.
using Action = std::string;

// The 11 action words, all lower case.
const std::vector<std::string>& actionWords();

// The text trimmed and lower-cased when that is one of the action words,
// else the empty text.
Action NormalizeAction(std::string_view text);

// Exactly one of the action words (no trimming, no case folding).
bool ValidAction(std::string_view action);

// An operation's declared effect on a resource; carried, never interpreted.
struct ResourceEffect {
  foundation::Action Action;    // action
  std::string Resource;         // resource
  std::string ResourceIDParam;  // resource_id_param
  std::string Provider;         // provider
  bool SideEffects = false;     // side_effects
  bool Destructive = false;     // destructive

  static constexpr auto jsonFields() {
    using R = ResourceEffect;
    return std::tuple{omitEmpty("action", &R::Action),
                      omitEmpty("resource", &R::Resource),
                      omitEmpty("resource_id_param", &R::ResourceIDParam),
                      omitEmpty("provider", &R::Provider),
                      omitEmpty("side_effects", &R::SideEffects),
                      omitEmpty("destructive", &R::Destructive)};
  }
};
void writeJSON(JSONWriter& w, const ResourceEffect& effect);
bool readJSON(const JSON& value, ResourceEffect& effect);

}  // namespace orvanta::foundation
