/*
 * Reads a golden file whole, in binary mode, from below the source directory given by
 * ORVANTA_SOURCE_DIR.
 */
#include "internal/testsupport/golden.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvanta::testing {

std::string golden(const std::string& relativePath) {
  std::ifstream in(std::string(ORVANTA_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
  // On failure the test is marked failed but keeps running, with "" as the text.
  if (!in) {
    ADD_FAILURE() << "cannot read golden file " << relativePath;
    return "";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvanta::testing
