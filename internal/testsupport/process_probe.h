// What a test can see of another process through /proc.
#pragma once

#include <string>

namespace orvanta::testing {

// True when the process with this id is gone or only a zombie.
bool processEnded(const std::string& pid);

}  // namespace orvanta::testing
