// The working directory of one local build hand-off: a fresh
// "tarvel-local-build-*" directory in the system's temporary directory that
// serves as the runner's work root and holds the artifact. It is removed
// with everything in it when the workspace goes, on every path; links in it
// (the build's ".next/cache" into the project) are removed, never followed.
#pragma once

#include <memory>
#include <string>

#include "internal/support/error.h"

namespace orvanta::appdeploy {

class LocalBuildWorkspace {
 public:
  // Creates the directory (mode 0700) under $TMPDIR, or /tmp.
  // A fresh "tarvel-local-build-*" directory in `tempDir` (the system's
  // temporary directory).
  static Result<std::unique_ptr<LocalBuildWorkspace>> create(const std::string& tempDir);
  ~LocalBuildWorkspace();
  LocalBuildWorkspace(const LocalBuildWorkspace&) = delete;
  LocalBuildWorkspace& operator=(const LocalBuildWorkspace&) = delete;

  const std::string& path() const { return path_; }
  // Where the build artifact goes: "output.tar.gz" in the workspace.
  std::string artifactPath() const { return path_ + "/output.tar.gz"; }

 private:
  explicit LocalBuildWorkspace(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace orvanta::appdeploy
