// A walk of a build copy in lexical order that never follows symbolic links.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "internal/support/error.h"

namespace orvanta::appdeploy {

struct WalkEntry {
  std::string path;      // root joined with the relative path
  std::string relative;  // below the root, "/" between elements
  std::string name;      // the last element
  bool isDirectory = false;
  bool isRegular = false;
  std::int64_t size = 0;
};

enum class WalkAction { next, skipDirectory, stop };

// Visits every entry below `root` (not the root itself), each directory
// before its contents, the names of one directory in byte order. The first
// error, of the walk or of `visit`, ends the walk and is returned.
Status walkTree(const std::string& root,
                const std::function<Result<WalkAction>(const WalkEntry&)>& visit);

}  // namespace orvanta::appdeploy
