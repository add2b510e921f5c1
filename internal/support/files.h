// Files the CLI writes into a user's directories: atomic, with explicit
// modes, and never through a symbolic link.
#pragma once

#include <sys/types.h>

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

// A regular file (reached through links) read to its end. Anything else, a
// FIFO, a device, a socket or a directory, fails without being opened for
// reading, so the call cannot block; a file of more than maxBytes fails too.
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// An open descriptor read to its end; more than maxBytes fails naming `path`.
Result<std::string> readDescriptor(int fd, const std::string& path, std::size_t maxBytes);

// Creates the directory and every missing parent with `mode`; existing
// directories are left as they are.
Status makeDirectories(const std::string& path, mode_t mode);

// Writes a temporary file in the same directory, fsyncs it, sets `mode`
// exactly (whatever an older file had), renames it over `path` and fsyncs
// the directory. A crash or a full disk leaves the old file or the new one,
// never a truncated one. A symbolic link at `path` is replaced, not followed.
Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode);

}  // namespace orvanta
