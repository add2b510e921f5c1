// The working directory of one local build hand-off: the runner's work
// root, which also holds the artifact. It is removed with everything in it
// when the workspace goes, on every path; links in it (the build's
// ".next/cache" into the project) are removed, never followed.
#pragma once

#include <memory>
#include <string>

#include "internal/support/error.h"

namespace orvanta::appdeploy {

class LocalBuildWorkspace {
 public:
  // A fresh "tarvel-local-build-*" directory (mode 0700) in `tempDir`, the
  // system's temporary directory ("/tmp" when empty).
  static Result<std::unique_ptr<LocalBuildWorkspace>> create(const std::string& tempDir);
  ~LocalBuildWorkspace();
  LocalBuildWorkspace(const LocalBuildWorkspace&) = delete;
  LocalBuildWorkspace& operator=(const LocalBuildWorkspace&) = delete;

  const std::string& path() const { return path_; }
  std::string artifactPath() const { return path_ + "/output.tar.gz"; }

 private:
  explicit LocalBuildWorkspace(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace orvanta::appdeploy
