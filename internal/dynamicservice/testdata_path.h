// The testdata folder beside the tests of this folder.
#pragma once

#include <filesystem>
#include <string>

namespace orvanta::dynamicservice {

inline std::string testdataPath(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "testdata" / name).string();
}

}  // namespace orvanta::dynamicservice
