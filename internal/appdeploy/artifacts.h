// The build artifact of a local build: the OpenNext output folder and the
// Wrangler configuration of a build directory in one gzip-compressed tar.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::appdeploy {

// True when the first element of the relative path ("/" separators) is
// ".open-next", "wrangler.json", "wrangler.jsonc" or "wrangler.toml".
bool includeOpenNextArtifactPath(std::string_view relativePath);

// Writes `dest` (mode 0600; its parent created with mode 0700): ".open-next"
// with everything below it and the top-level Wrangler files, in the walk
// order of walkTree, directories as directory entries, files with their
// permission bits and modification times rounded to whole seconds. Links
// and other special files are left out. On any failure `dest` is removed.
Status ArchiveOpenNextOutput(const std::string& root, const std::string& dest);

}  // namespace orvanta::appdeploy
