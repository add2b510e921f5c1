// Files the CLI reads from and writes into a user's directories: reads
// bounded, writes atomic with explicit modes, written through a symbolic
// link only by writeUserFile and only to a regular file of this user.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

class Environment;

// "<operation> <path>: <strerror text>", as every file error reads.
Error systemError(std::string_view operation, const std::string& path, int errorNumber);

// Whether an entry is at `path`, whatever its type (a link is not followed);
// an error other than "no such entry" is answered as "lstat <path>: ...".
Result<bool> entryExists(const std::string& path);

// The system's temporary directory: TMPDIR, else /tmp.
std::string temporaryDirectory(const Environment& env);

Result<std::string> readWholeFile(const std::string& path);

// Whether a symbolic link at the path itself is followed (a user's own
// file) or refused (files inside a tree someone else wrote).
enum class linkRule { follow, refuse };

// The whole content of a regular file of at most `maxBytes` bytes. Opening
// never blocks (a FIFO is refused, not waited on); anything but a regular
// file fails with "read <path>: not a regular file", and a larger file (also
// one that grows past the limit while read) with "read <path>: larger than
// <maxBytes> bytes".
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes,
                                    linkRule links = linkRule::follow);

// readRegularFile that stops early, once `enough` says the text read so far
// (its first 64 KiB, then each time it has doubled) is all that is needed.
Result<std::string> readRegularFileUntil(const std::string& path, std::size_t maxBytes,
                                         const std::function<bool(std::string_view)>& enough);

// Removes `path` and, when it is a directory, everything below it. Symbolic
// links are removed themselves, never followed, so a link into another tree
// leaves that tree untouched. A missing `path` is no error.
Status removeTree(const std::string& path);

// An open descriptor read to its end; more than maxBytes fails naming `path`.
Result<std::string> readDescriptor(int fd, const std::string& path, std::size_t maxBytes);

// readRegularFile, or nothing when the path does not exist (or a parent on
// it is not a directory).
Result<std::optional<std::string>> readRegularFileIfExists(const std::string& path,
                                                           std::size_t maxBytes);

// Creates the directory and every missing parent with exactly `mode`
// (whatever the umask); existing directories are left as they are.
Status makeDirectories(const std::string& path, mode_t mode);

// "refusing to write through the symbolic link <path>".
Error linkRefused(const std::string& path);

// Every directory of `relativeDir` below `root`, one element at a time, for
// writes into a tree that anyone may have laid out: an existing one must be
// a directory and not a symbolic link (linkRefused names it); a missing one
// is created with exactly `createMode`, or is an error when `createMode` is
// 0. `root` itself is taken as it is; an empty root is the current
// directory.
Status checkDirectoriesBelow(const std::string& root, std::string_view relativeDir,
                             mode_t createMode);

// Writes a temporary file in the same directory, fsyncs it, sets `mode`
// exactly (whatever an older file had), renames it over `path` and fsyncs
// the directory. A crash or a full disk leaves the old file or the new one,
// never a truncated one. A symbolic link at `path` is replaced, not followed.
Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode);

// What a write into a user's folder does with a symbolic link at the path.
enum class linkWrite {
  // A link whose target resolves to a regular file of this user is written
  // through: the target is replaced atomically in its own directory and the
  // link stays. Any other link (dangling, unresolvable, to a directory, a
  // device, a FIFO or someone else's file) is refused with an error naming
  // the path; nothing is written and the target is never opened.
  through,
  // As `through`, except that a link leading to no regular file of this
  // user is replaced by the file itself.
  throughOrReplace,
  // Every link at the path is refused: "refusing to write through the
  // symbolic link <path>".
  refuse,
};

struct userFileWrite {
  mode_t fileMode;           // set exactly on the written file
  mode_t directoryMode = 0;  // missing parent directories get it; 0: none are made
  linkWrite links = linkWrite::through;
};

// The one way a file in a user's folder is written: the missing parent
// directories of `path` are made with `how.directoryMode`, a symbolic link
// at `path` is treated as `how.links` says, and the file is replaced with
// writeFileAtomic, so a crash leaves the old content or the new, never a
// mixture.
Status writeUserFile(const std::string& path, std::string_view contents, const userFileWrite& how);

// Creates the file with exactly `mode` and writes it: fails when any entry,
// a symbolic link included, is already at `path` (nothing is overwritten or
// followed), and removes the file it made when writing or syncing fails.
Status writeNewFile(const std::string& path, std::string_view contents, mode_t mode);

// The directory part of a path, built lexically: "a/b/c" gives "a/b", "/c"
// gives "/", and a bare name ("c") gives the empty text (no parent to create).
std::string parentDirectory(std::string_view path);

// writeFileAtomic after creating the missing parent directories with
// `directoryMode`; a path without a directory part needs none.
Status writeFileCreatingParents(const std::string& path, std::string_view contents, mode_t fileMode,
                                mode_t directoryMode);

}  // namespace orvanta
