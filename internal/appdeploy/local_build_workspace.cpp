#include "internal/appdeploy/local_build_workspace.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "internal/support/env.h"
#include "internal/support/files.h"

namespace orvanta::appdeploy {

Result<std::unique_ptr<LocalBuildWorkspace>> LocalBuildWorkspace::create() {
  std::string tmp = getEnv("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  std::string pattern = tmp + (tmp.back() == '/' ? "" : "/") + "tarvel-local-build-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error("mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  return std::unique_ptr<LocalBuildWorkspace>(new LocalBuildWorkspace(pattern));
}

LocalBuildWorkspace::~LocalBuildWorkspace() {
  // Nothing can be reported from here; a failure leaves files in $TMPDIR.
  (void)removeTree(path_);
}

}  // namespace orvanta::appdeploy
