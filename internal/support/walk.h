// One lexical walk of a directory tree for every command that reads a tree
// (source archives, build artifacts, agent bundles, the app doctor).
//
// Depth first: the entries of each directory in byte order of their names,
// a subdirectory's contents right after the subdirectory itself, before its
// next sibling. Entries are looked up without following links, so a link is
// reported as a link and never entered; only the root itself may be given
// through a link to a directory. The first error ends the walk and names the
// path it concerns.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "internal/support/error.h"
#include "internal/support/unique_fd.h"

namespace orvanta {

struct WalkEntry {
  std::string_view path;          // the root joined with relativePath
  std::string_view relativePath;  // "a/b", "/"-separated; "." for the root itself
  std::string_view name;          // last element; the root's own base name for the root
  const struct stat& info;        // lstat of the entry (the root: stat, following a link)
  int directoryFd;                // open descriptor of the containing directory; -1 for the root

  bool isDirectory() const { return S_ISDIR(info.st_mode); }
  bool isRegular() const { return S_ISREG(info.st_mode); }
  bool isLink() const { return S_ISLNK(info.st_mode); }
};

enum class WalkStep {
  proceed,        // go on; a directory is entered
  skipDirectory,  // a directory is not entered (no effect on other entries)
  stop,           // end the walk now, successfully
};

using WalkVisitor = std::function<Result<WalkStep>(const WalkEntry& entry)>;

// Visits the root (relative path ".") and everything below it. An error of
// the visitor ends the walk and is returned unchanged.
Status walkTree(const std::string& root, const WalkVisitor& visit);

// Opens a walked entry for reading without following a link and without
// blocking on a FIFO; fails unless it is still the regular file the walk saw.
Result<UniqueFd> openWalkedFile(const WalkEntry& entry);

}  // namespace orvanta
