// What a test can see of another process through /proc.
#pragma once

#include <functional>
#include <string>

namespace orvanta::testing {

// True when the process with this id is gone or only a zombie.
bool processEnded(const std::string& pid);

// Polls the condition until it holds, for at most a minute: a bound meant to
// be reached only when something is wrong, however busy the machine.
bool eventually(const std::function<bool()>& condition);

}  // namespace orvanta::testing
