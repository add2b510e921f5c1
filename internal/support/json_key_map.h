// A map whose keys are not all texts, which YAML can hold and JSON cannot:
// held in a Json tree as a binary value of its own subtype, with no members
// of its own. Readers of free-form values find nothing in it; JsonWriter
// refuses to write it.
#pragma once

#include "internal/support/json.h"

namespace orvanta {

Json nonTextKeyMap();
bool isNonTextKeyMap(const Json& value);

}  // namespace orvanta
