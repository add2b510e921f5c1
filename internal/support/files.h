// Files the CLI writes into a user's directories: atomic, with explicit
// modes, and never through a symbolic link.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

class Environment;

// "<operation> <path>: <strerror text>", as every file error reads.
Error systemError(std::string_view operation, const std::string& path, int errorNumber);

// The system's temporary directory: TMPDIR, else /tmp.
std::string temporaryDirectory(const Environment& env);

Result<std::string> readWholeFile(const std::string& path);

// The contents of a regular file of at most `maxBytes` bytes, or nothing when
// the path does not exist (or a parent on it is not a directory). Something
// else in its place (a directory, a FIFO, a device) and a larger file fail
// without blocking; a link is followed.
Result<std::optional<std::string>> readRegularFileIfExists(const std::string& path,
                                                           std::size_t maxBytes);

// Creates the directory and every missing parent with `mode`; existing
// directories are left as they are.
Status makeDirectories(const std::string& path, mode_t mode);

// Writes a temporary file in the same directory, fsyncs it, sets `mode`
// exactly (whatever an older file had), renames it over `path` and fsyncs
// the directory. A crash or a full disk leaves the old file or the new one,
// never a truncated one. A symbolic link at `path` is replaced, not followed.
Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode);

}  // namespace orvanta
