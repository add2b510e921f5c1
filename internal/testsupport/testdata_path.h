// Files of the testdata folders checked in beside the tests.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::testing {

// The path of `name` in the testdata folder of `folder`, a folder of the
// source tree: testdataPath("internal/dynamicservice", "site").
std::string testdataPath(std::string_view folder, std::string_view name);

}  // namespace orvanta::testing
