// "%v", the plain text form of a JSON value.
#pragma once

#include <string>

#include "internal/support/json.h"

namespace orvanta {

// A text as itself, true/false, numbers as plainNumber (text.h), lists
// "[a b]", objects "map[k:v k2:v2]" in sorted key order, null "<nil>".
std::string plainValue(const JSON& value);

}  // namespace orvanta
