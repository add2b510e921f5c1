/*
 * Walks a directory tree depth first, visiting each directory's entries in byte order of their
 * names, and reopens a walked file only if it is still the same regular file. walkTree stats and
 * visits the root, then walkBelow keeps a stack of Level records, one open directory per depth,
 * each holding its fully read and sorted names and the index of the next one. Entries are looked
 * up and entered relative to their parent's descriptor, which the visitor receives in WalkEntry
 * and openWalkedFile later uses to reopen by name.
 */
#include "internal/support/walk.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "internal/support/unique_dir.h"

namespace orvanta {
namespace {

// Builds messages such as "lstat root/b: No such file or directory", the form the tests compare
// against.
Error pathError(std::string_view operation, std::string_view path, int errorNumber) {
  return Error(std::string(operation) + " " + std::string(path) + ": " +
               std::strerror(errorNumber));
}

// One open directory of the walk with its sorted names and the next one to visit.
struct Level {
  UniqueDir dir;
  std::vector<std::string> names;
  std::size_t next = 0;
  std::string pathPrefix;      // "root/a/"
  std::string relativePrefix;  // "a/"
};

// Takes ownership of the descriptor and reads every name before returning, so the walk works from
// a sorted snapshot and a failing readdir becomes an error instead of a shortened list.
Result<Level> openLevel(UniqueFd fd, std::string path, std::string relativePrefix) {
  UniqueDir dir = UniqueDir::adopt(std::move(fd));
  if (!dir.valid()) return pathError("read directory", path, errno);
  Level level{std::move(dir), {}, 0, path, std::move(relativePrefix)};
  // Ensures one trailing slash before names are appended: "root" and "root/" both become "root/",
  // so "root/" + "a" gives "root/a".
  if (level.pathPrefix.empty() || level.pathPrefix.back() != '/') level.pathPrefix += '/';
  for (;;) {
    // readdir returns null both at the end and on failure; only a nonzero errno, cleared before
    // each call, tells the two apart.
    errno = 0;
    const dirent* item = ::readdir(level.dir.get());
    if (item == nullptr) {
      if (errno != 0) return pathError("read directory", path, errno);
      break;
    }
    std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    level.names.emplace_back(name);
  }
  // std::string compares as unsigned bytes: byte order of the names.
  std::sort(level.names.begin(), level.names.end());
  return level;
}

// Drops trailing slashes, then takes the last element: "dir/p/" gives "p", "/" stays "/", and a
// name without a slash is returned whole.
std::string_view baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

// Visits the entries below the root, one open directory per level of depth.
Status walkBelow(UniqueFd rootFd, const std::string& root, const WalkVisitor& visit) {
  std::vector<Level> stack;
  ORV_ASSIGN_OR_RETURN(Level first, openLevel(std::move(rootFd), root, ""));
  stack.push_back(std::move(first));
  while (!stack.empty()) {
    Level& level = stack.back();
    // A fully visited level is popped, so only one directory per depth stays open.
    if (level.next == level.names.size()) {
      stack.pop_back();
      continue;
    }
    const std::string& name = level.names[level.next++];
    std::string path = level.pathPrefix + name;
    std::string relative = level.relativePrefix + name;
    int dirFd = ::dirfd(level.dir.get());
    struct stat info {};
    // Links are examined as themselves; an entry removed after the listing fails the whole walk
    // with an lstat error.
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return pathError("lstat", path, errno);
    }
    ORV_ASSIGN_OR_RETURN(WalkStep step, visit(WalkEntry{path, relative, name, info, dirFd}));
    if (step == WalkStep::stop) return okStatus();
    // Only a directory the visitor did not skip is entered; skipDirectory on a non-directory acts
    // like proceed.
    if (step == WalkStep::skipDirectory || !S_ISDIR(info.st_mode)) continue;
    // O_NOFOLLOW: a directory swapped for a link since the lookup is not entered.
    UniqueFd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return pathError("open directory", path, errno);
    // The child's prefix ends in '/', so its entries read "a/b", while the root's entries, with an
    // empty prefix, read "a".
    ORV_ASSIGN_OR_RETURN(Level child, openLevel(std::move(fd), path, relative + "/"));
    stack.push_back(std::move(child));  // `level` is not used past this point
  }
  return okStatus();
}

}  // namespace

// The root is examined with stat, following a link, so a root given through a link to a directory
// is walked; its entry has relative path "." and directory descriptor -1.
Status walkTree(const std::string& root, const WalkVisitor& visit) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) return pathError("stat", root, errno);
  ORV_ASSIGN_OR_RETURN(WalkStep step, visit(WalkEntry{root, ".", baseName(root), info, -1}));
  // Both skipDirectory and stop end the walk at the root, and a non-directory root is visited
  // alone.
  if (step != WalkStep::proceed || !S_ISDIR(info.st_mode)) return okStatus();
  UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return pathError("open directory", root, errno);
  return walkBelow(std::move(fd), root, visit);
}

// Opens by name relative to the containing directory when the walk gave one, else by full path;
// O_NOFOLLOW makes a link fail and O_NONBLOCK keeps a FIFO from waiting for a writer.
Result<UniqueFd> openWalkedFile(const WalkEntry& entry) {
  std::string path(entry.path);
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  UniqueFd fd(entry.directoryFd >= 0
                  ? ::openat(entry.directoryFd, std::string(entry.name).c_str(), flags)
                  : ::open(path.c_str(), flags));
  if (!fd.valid()) return pathError("open", path, errno);
  struct stat now {};
  if (::fstat(fd.get(), &now) != 0) return pathError("stat", path, errno);
  // Device and inode must match the walk's lstat, so an object put in the file's place since the
  // listing is refused; a FIFO fails here too.
  if (!S_ISREG(now.st_mode) || now.st_dev != entry.info.st_dev || now.st_ino != entry.info.st_ino) {
    return Error("open " + path + ": no longer the regular file that was listed");
  }
  // Reads of a regular file never block; clear the flag for the readers that follow.
  int current = ::fcntl(fd.get(), F_GETFL);
  if (current < 0 || ::fcntl(fd.get(), F_SETFL, current & ~O_NONBLOCK) != 0) {
    return pathError("fcntl", path, errno);
  }
  return fd;
}

}  // namespace orvanta
