// Golden files: expected texts checked in beside the code (testdata/),
// written by hand from what the system must print.
#pragma once

#include <string>

namespace orvanta::testing {

// The contents of a file below the source tree ("internal/cli/testdata/x");
// a test failure when it cannot be read.
std::string golden(const std::string& relativePath);

}  // namespace orvanta::testing
