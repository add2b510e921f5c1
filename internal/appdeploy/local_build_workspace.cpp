/*
 * Creates a uniquely named temporary directory with mkdtemp and deletes it with everything inside
 * in the destructor, so the directory lives exactly as long as the owning unique_ptr.
 */
#include "internal/appdeploy/local_build_workspace.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "internal/support/files.h"

namespace orvanta::appdeploy {

Result<std::unique_ptr<LocalBuildWorkspace>> LocalBuildWorkspace::create(
    const std::string& tempDir) {
  std::string tmp = tempDir.empty() ? "/tmp" : tempDir;
  // A trailing slash is not doubled, so "/tmp/" and "/tmp" give the same pattern.
  std::string pattern = tmp + (tmp.back() == '/' ? "" : "/") + "tarvel-local-build-XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards pattern holds the real directory path.
  if (::mkdtemp(pattern.data()) == nullptr) return systemError("mkdtemp", pattern, errno);
  return std::unique_ptr<LocalBuildWorkspace>(new LocalBuildWorkspace(pattern));
}

LocalBuildWorkspace::~LocalBuildWorkspace() {
  // Nothing can be reported from here; a failure leaves files in $TMPDIR.
  (void)removeTree(path_);
}

}  // namespace orvanta::appdeploy
