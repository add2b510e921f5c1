/*
 * Creates a uniquely named directory with mkdtemp, which replaces the six X's; an empty TMPDIR
 * falls back to /tmp.
 */
#include "internal/testsupport/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvanta::testing {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Errors are dropped so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvanta::testing
