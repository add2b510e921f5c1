/*
 * Builds a testdata path by joining ORVANTA_SOURCE_DIR, the folder, "testdata" and the name.
 */
#include "internal/testsupport/testdata_path.h"

namespace orvanta::testing {

std::string testdataPath(std::string_view folder, std::string_view name) {
  std::string path(ORVANTA_SOURCE_DIR);
  path.append("/").append(folder).append("/testdata/").append(name);
  return path;
}

}  // namespace orvanta::testing
