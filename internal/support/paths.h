// Paths cleaned lexically and made absolute against the current directory:
// the one form in which archive extraction, the build runner and the
// service commands compare and name paths.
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

}  // namespace orvanta
