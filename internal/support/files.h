// Files the CLI reads from and writes into a user's directories: reads
// bounded, writes atomic with explicit modes, never written through a
// symbolic link.
#pragma once

#include <sys/types.h>

#include <cstddef>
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

// The contents of a file that must be a regular file of at most `limit`
// bytes: opened without blocking (a FIFO never hangs the read) and checked
// once open, so a FIFO, a device (a link to /dev/zero) or a directory is
// refused with "read <path>: not a regular file" and a larger file with
// "read <path>: larger than <limit> bytes".
Result<std::string> readRegularFile(const std::string& path, std::size_t limit);

// Creates the directory and every missing parent with `mode`; existing
// directories are left as they are.
Status makeDirectories(const std::string& path, mode_t mode);

// Writes a temporary file in the same directory, fsyncs it, sets `mode`
// exactly (whatever an older file had), renames it over `path` and fsyncs
// the directory. A crash or a full disk leaves the old file or the new one,
// never a truncated one. A symbolic link at `path` is replaced, not followed.
Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode);

// writeFileAtomic for a file the user may keep elsewhere behind a symbolic
// link (a dotfiles manager's): when `path` is a link whose target resolves
// to a regular file of this user, that target is replaced atomically in its
// own directory and the link stays. Any other link (dangling, unresolvable,
// to a device or to someone else's file) is replaced itself, as
// writeFileAtomic does.
Status writeFileAtomicKeepingLink(const std::string& path, std::string_view contents, mode_t mode);

}  // namespace orvanta
