// A map whose keys are not all texts, which YAML can hold and JSON cannot:
// held in a JSON tree as a binary value of its own subtype, with no members
// of its own. Readers of free-form values find nothing in it; JSONWriter
// refuses to write it.
#pragma once

#include "internal/support/json.h"

namespace orvanta {

JSON nonTextKeyMap();
bool isNonTextKeyMap(const JSON& value);

}  // namespace orvanta
