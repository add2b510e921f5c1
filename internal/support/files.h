// Files the CLI writes into a user's directories: atomic, with explicit
// modes, and never through a symbolic link.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

Result<std::string> readWholeFile(const std::string& path);

// The whole content of a regular file of at most `maxBytes` bytes. Opening
// never blocks (a FIFO is refused, not waited on); anything but a regular
// file, and a file that grows past the limit while read, is an error.
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// Creates the directory and every missing parent with exactly `mode`
// (whatever the umask); existing directories are left as they are.
Status makeDirectories(const std::string& path, mode_t mode);

// Writes a temporary file in the same directory, fsyncs it, sets `mode`
// exactly (whatever an older file had), renames it over `path` and fsyncs
// the directory. A crash or a full disk leaves the old file or the new one,
// never a truncated one. A symbolic link at `path` is replaced, not followed.
Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode);

// The directory part of a path, built lexically: "a/b/c" gives "a/b", "/c"
// gives "/", and a bare name ("c") gives the empty text (no parent to create).
std::string parentDirectory(std::string_view path);

// writeFileAtomic after creating the missing parent directories with
// `directoryMode`; a path without a directory part needs none.
Status writeFileCreatingParents(const std::string& path, std::string_view contents, mode_t fileMode,
                                mode_t directoryMode);

}  // namespace orvanta
