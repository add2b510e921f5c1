// Paths cleaned lexically and made absolute against the current directory:
// the one form in which archive extraction, the build runner and the
// service commands compare and name paths; and paths with their links
// resolved, for the checks that a link stays inside a tree.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

// Runs of "/" made one, "." elements removed, each ".." removed with the
// element before it, ".." at the root dropped, no trailing "/"; "" gives ".".
// Nothing is asked of the file system.
std::string cleanPath(std::string_view path);

// The path made absolute against the current directory, then cleaned. The
// only failure is a current directory that cannot be read:
// "getcwd <path>: <strerror text>".
Result<std::string> absolutePath(std::string_view path);

// The absolute path with every link resolved (realpath(3)). Fails with
// "realpath <path>: <strerror text>" and leaves errno at the cause, so a
// caller can tell a missing target (ENOENT) from other failures.
Result<std::string> realPath(const std::string& path);

// True when `path` lies below `directory`, both absolute and clean: it
// continues with "/" after the directory, and every absolute path but "/"
// itself lies below "/". A directory does not lie below itself.
bool isInside(std::string_view path, std::string_view directory);

}  // namespace orvanta
