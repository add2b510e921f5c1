#pragma once

#include <optional>
#include <string>

namespace orvanta {

// The variable's value, or the empty text when unset.
std::string getEnv(const char* name);
// The value, or nothing when the variable is unset (set-but-empty is "").
std::optional<std::string> lookupEnv(const char* name);

}  // namespace orvanta
