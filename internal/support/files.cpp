/*
 * File-system helpers on POSIX calls, each failure answered as an error naming the operation and
 * path. Writes go through a hidden temporary beside the target that is written, given its exact
 * mode and synced before a rename replaces the target and the directory is synced, so readers see
 * old or new contents. Removal walks directories through open descriptors without following links;
 * reads check the file type and a byte limit on the opened descriptor; writeUserFile decides by
 * linkWrite whether a symbolic link is written through, replaced or refused.
 */
#include "internal/support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "internal/support/crypto.h"
#include "internal/support/env.h"
#include "internal/support/unique_dir.h"
#include "internal/support/unique_fd.h"

namespace orvanta {

// Reads like "open /a/b: No such file or directory".
Error systemError(std::string_view operation, const std::string& path, int errorNumber) {
  return Error(std::string(operation) + " " + path + ": " + std::strerror(errorNumber));
}

// lstat does not follow links, so a dangling symbolic link counts as existing; errors other than
// ENOENT are reported, not read as absence.
Result<bool> entryExists(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return systemError("lstat", path, errno);
}

std::string temporaryDirectory(const Environment& env) {
  std::string dir = env.get("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

namespace {

// After a failed mkdir, an existing directory at path (stat follows links) is success, another
// kind of file is ENOTDIR, otherwise mkdir's errno, saved first since stat overwrites it, is
// reported.
Status makeOneDirectory(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) {
    // The mode given to mkdir() passed through the umask; set it exactly.
    if (::chmod(path.c_str(), mode) != 0) return systemError("chmod", path, errno);
    return okStatus();
  }
  int mkdirError = errno;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return okStatus();
    return systemError("mkdir", path, ENOTDIR);
  }
  return systemError("mkdir", path, mkdirError);
}

// write may take only part of the text; the loop resumes after what was written and retries EINTR.
Status writeAll(int fd, std::string_view contents, const std::string& path) {
  while (!contents.empty()) {
    ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return okStatus();
}

// "a" gives ".", "/a" gives "/", "d/a" gives "d".
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "/d/f" the name is "/d/.f.tmp-" plus hex of 8 random bytes; without random bytes, process id
// and attempt number take their place.
std::string temporaryName(const std::string& path, int attempt) {
  auto random = randomBytes(8);
  std::string suffix =
      random ? hexLower(*random) : std::to_string(::getpid()) + "-" + std::to_string(attempt);
  std::string dir = directoryOf(path);
  std::string prefix = dir == "/" ? "/" : dir + "/";
  return prefix + "." + baseNameOf(path) + ".tmp-" + suffix;
}

// Opens a fresh temporary file beside `path`; never reuses or follows an existing name.
Result<UniqueFd> createTemporary(const std::string& path, mode_t mode, std::string& tempPath) {
  // O_EXCL with O_NOFOLLOW fails on any existing name, link or not; a clash is retried with a new
  // name up to 16 times, an interrupted open without limit.
  for (int attempt = 0;; ++attempt) {
    tempPath = temporaryName(path, attempt);
    UniqueFd fd(
        ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) return fd;
    if (errno == EINTR || (errno == EEXIST && attempt < 16)) continue;
    return systemError("create", tempPath, errno);
  }
}

Status fillTemporary(int fd, std::string_view contents, mode_t mode, const std::string& tempPath) {
  ORV_TRY(writeAll(fd, contents, tempPath));
  // The mode given to open() passed through the umask; set it exactly.
  if (::fchmod(fd, mode) != 0) return systemError("chmod", tempPath, errno);
  if (::fsync(fd) != 0) return systemError("sync", tempPath, errno);
  return okStatus();
}

Status syncDirectory(const std::string& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", dir, errno);
  // Some file systems cannot sync a directory; the rename itself has happened.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return systemError("sync", dir, errno);
  }
  return okStatus();
}

struct DirectoryEntry {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN where the file system does not say
};

Result<std::vector<DirectoryEntry>> listDirectory(int dirFd, const std::string& path) {
  // The stream takes its descriptor over: a copy, so that `dirFd` stays the caller's.
  UniqueDir dir = UniqueDir::adopt(UniqueFd(::dup(dirFd)));
  if (!dir.valid()) return systemError("open", path, errno);
  std::vector<DirectoryEntry> entries;
  // readdir returns null both at the end and on error; only a changed errno tells them apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::move(name), entry->d_type});
  }
  if (errno != 0) return systemError("read", path, errno);
  return entries;
}

// Declared ahead because removeContents and removeSubdirectory call each other, one level per
// directory depth.
Status removeContents(int dirFd, const std::string& path);

// Empties and removes the subdirectory `name` of `dirFd`, entered without
// following a link.
Status removeSubdirectory(int dirFd, const std::string& name, const std::string& childPath) {
  // O_NOFOLLOW fails the open if the entry was swapped for a symbolic link after listing, so only
  // a real subdirectory is descended into.
  UniqueFd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!child.valid()) return systemError("open", childPath, errno);
  struct stat info {};
  // A directory without write permission cannot be emptied otherwise.
  if (::fstat(child.get(), &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    ::fchmod(child.get(), info.st_mode | S_IRWXU);
  }
  ORV_TRY(removeContents(child.get(), childPath));
  if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return systemError("remove", childPath, errno);
  }
  return okStatus();
}

// Removes everything inside the open directory `dirFd` (named `path` in errors).
Status removeContents(int dirFd, const std::string& path) {
  // The whole listing is taken before anything is removed, so removals do not disturb the
  // directory stream.
  ORV_ASSIGN_OR_RETURN(auto entries, listDirectory(dirFd, path));
  for (const DirectoryEntry& entry : entries) {
    std::string childPath = path + "/" + entry.name;
    bool directory = entry.type == DT_DIR;
    // Without a type from readdir, fstatat with AT_SYMLINK_NOFOLLOW decides, so a link to a
    // directory is unlinked as a link; an entry gone meanwhile is skipped.
    if (entry.type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(dirFd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return systemError("stat", childPath, errno);
      }
      directory = S_ISDIR(info.st_mode);
    }
    if (directory) {
      ORV_TRY(removeSubdirectory(dirFd, entry.name, childPath));
    } else if (::unlinkat(dirFd, entry.name.c_str(), 0) != 0 && errno != ENOENT) {
      return systemError("remove", childPath, errno);
    }
  }
  return okStatus();
}

}  // namespace

// A missing path is success; a symbolic link at path is removed itself, never its target; a
// directory is opened without following links, given owner rwx if lacking, emptied, then removed.
Status removeTree(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return okStatus();
    return systemError("stat", path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) return systemError("open", path, errno);
    if ((info.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(dir.get(), info.st_mode | S_IRWXU);
    ORV_TRY(removeContents(dir.get(), path));
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return systemError("remove", path, errno);
    return okStatus();
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return systemError("remove", path, errno);
  return okStatus();
}

// Reads to the end with no size limit and no check of the file type.
Result<std::string> readWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

namespace {

Error tooLarge(const std::string& path, std::size_t maxBytes) {
  return Error("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
}

// Reads to the end, at most maxBytes, with room for `expected` bytes up front;
// with `enough`, it stops once that says the text so far is enough (asked
// each time the text has doubled, so the asking costs little).
Result<std::string> readAll(int fd, const std::string& path, std::size_t maxBytes,
                            std::size_t expected,
                            const std::function<bool(std::string_view)>& enough = nullptr) {
  std::string contents;
  contents.reserve(std::min(expected, maxBytes));
  char buffer[65536];
  // First look after 64 KiB; a false answer at 70000 bytes moves the next look to 140000.
  std::size_t nextLook = sizeof buffer;
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // EAGAIN, which a non-blocking descriptor can give, is retried like EINTR.
      if (errno == EINTR || errno == EAGAIN) continue;
      return systemError("read", path, errno);
    }
    if (got == 0) return contents;
    // contents never exceeds maxBytes, so the subtraction cannot wrap: with maxBytes 100 and 90
    // held, a read of 20 is refused, one of 10 kept.
    if (static_cast<std::size_t>(got) > maxBytes - contents.size()) {
      return tooLarge(path, maxBytes);
    }
    contents.append(buffer, static_cast<std::size_t>(got));
    if (enough && contents.size() >= nextLook) {
      if (enough(contents)) return contents;
      nextLook = contents.size() * 2;
    }
  }
}

// The rest of readRegularFile once the file is open.
Result<std::string> readOpenedRegularFile(
    int fd, const std::string& path, std::size_t maxBytes,
    const std::function<bool(std::string_view)>& enough = nullptr) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return systemError("stat", path, errno);
  // Checked on the opened descriptor, so the object tested is the one read even if the path
  // changes.
  if (!S_ISREG(info.st_mode)) return Error("read " + path + ": not a regular file");
  // Refused before reading when already over the limit; readAll still counts bytes in case the
  // file grows.
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return tooLarge(path, maxBytes);
  // Room for the size the file has now: a text grown while reading holds
  // its old and its new copy at once. A reading that may stop early starts
  // small.
  std::size_t expected = enough ? 0 : static_cast<std::size_t>(info.st_size);
  return readAll(fd, path, maxBytes, expected, enough);
}

int openForReading(const std::string& path, linkRule links) {
  // O_NONBLOCK: a FIFO in place of the file must not hang the open.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == linkRule::refuse ? O_NOFOLLOW : 0);
  return ::open(path.c_str(), flags);
}

}  // namespace

Result<std::string> readDescriptor(int fd, const std::string& path, std::size_t maxBytes) {
  return readAll(fd, path, maxBytes, 0);
}

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, linkRule links) {
  UniqueFd fd(openForReading(path, links));
  if (!fd.valid()) return systemError("open", path, errno);
  return readOpenedRegularFile(fd.get(), path, maxBytes);
}

// Always follows links, unlike readRegularFile, which takes the rule from its caller.
Result<std::string> readRegularFileUntil(const std::string& path, std::size_t maxBytes,
                                         const std::function<bool(std::string_view)>& enough) {
  UniqueFd fd(openForReading(path, linkRule::follow));
  if (!fd.valid()) return systemError("open", path, errno);
  return readOpenedRegularFile(fd.get(), path, maxBytes, enough);
}

Result<std::optional<std::string>> readRegularFileIfExists(const std::string& path,
                                                           std::size_t maxBytes) {
  UniqueFd fd(openForReading(path, linkRule::follow));
  if (!fd.valid()) {
    // ENOTDIR covers a path through a file; both mean nothing to read. An existing path that is
    // not a regular file is still an error.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return systemError("open", path, errno);
  }
  ORV_ASSIGN_OR_RETURN(std::string contents, readOpenedRegularFile(fd.get(), path, maxBytes));
  return std::optional<std::string>(std::move(contents));
}

// Unlike directoryOf, a bare name gives the empty text; "a//b" gives "a", "/a/b" gives "/a".
std::string parentDirectory(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return "";
  while (slash > 0 && path[slash - 1] == '/') --slash;  // "a//b"
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

Status writeFileCreatingParents(const std::string& path, std::string_view contents, mode_t fileMode,
                                mode_t directoryMode) {
  const std::string parent = parentDirectory(path);
  if (!parent.empty()) ORV_TRY(makeDirectories(parent, directoryMode));
  return writeFileAtomic(path, contents, fileMode);
}

Status makeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return systemError("mkdir", path, ENOENT);
  struct stat info {};
  // An existing directory, also through links, needs nothing and keeps its mode.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return okStatus();
  // Each prefix ending before a slash is made in turn, starting past a leading slash: "/a/b/c"
  // makes "/a", "/a/b", then "/a/b/c" below, each new one with exactly mode.
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    if (path[end - 1] == '/') continue;  // "a//b"
    ORV_TRY(makeOneDirectory(path.substr(0, end), mode));
  }
  if (path.back() == '/') return okStatus();
  return makeOneDirectory(path, mode);
}

// O_EXCL refuses an existing name; after a failed write, mode, sync or close the partial file is
// unlinked.
Status writeNewFile(const std::string& path, std::string_view contents, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return systemError("create", path, errno);
  Status filled = fillTemporary(fd.get(), contents, mode, path);
  if (filled) {
    if (int closeError = fd.close(); closeError != 0)
      filled = systemError("close", path, closeError);
  }
  if (!filled) {
    ::unlink(path.c_str());
    return filled;
  }
  return syncDirectory(directoryOf(path));
}

Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode) {
  std::string tempPath;
  // Order: fresh temporary, contents, mode, sync, close, rename over path, directory sync; a
  // failure before the rename removes the temporary and leaves path untouched.
  ORV_ASSIGN_OR_RETURN(UniqueFd fd, createTemporary(path, mode, tempPath));
  Status filled = fillTemporary(fd.get(), contents, mode, tempPath);
  if (filled) {
    if (int closeError = fd.close(); closeError != 0) {
      filled = systemError("close", tempPath, closeError);
    }
  }
  // rename() replaces a symbolic link at `path` itself instead of writing through it.
  if (filled && ::rename(tempPath.c_str(), path.c_str()) != 0) {
    filled = systemError("rename", path, errno);
  }
  if (!filled) {
    ::unlink(tempPath.c_str());
    return filled;
  }
  return syncDirectory(directoryOf(path));
}

Error linkRefused(const std::string& path) {
  return Error("refusing to write through the symbolic link " + path);
}

// Walks relativeDir below root one element at a time with lstat: a symbolic link is refused, a
// non-directory is ENOTDIR, a missing element is created with createMode or, when createMode is 0,
// reported. root itself is not checked; with an empty root the path starts at the first element.
Status checkDirectoriesBelow(const std::string& root, std::string_view relativeDir,
                             mode_t createMode) {
  std::string path = root;
  std::size_t start = 0;
  while (start < relativeDir.size()) {
    std::size_t end = std::min(relativeDir.find('/', start), relativeDir.size());
    const std::string element(relativeDir.substr(start, end - start));
    start = end + 1;
    if (element.empty()) continue;  // "a//b", "a/"
    path = path.empty() ? element : path + "/" + element;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
      if (S_ISLNK(info.st_mode)) return linkRefused(path);
      if (!S_ISDIR(info.st_mode)) return systemError("mkdir", path, ENOTDIR);
      continue;
    }
    if (errno != ENOENT || createMode == 0) return systemError("lstat", path, errno);
    ORV_TRY(makeDirectories(path, createMode));
  }
  return okStatus();
}

namespace {

// Where a write to the link at `path` goes under `links`: the link's fully
// resolved target, or `path` itself when the link is to be replaced.
Result<std::string> linkWriteDestination(const std::string& path, linkWrite links) {
  if (links == linkWrite::refuse) return linkRefused(path);
  const bool replace = links == linkWrite::throughOrReplace;
  // realpath resolves every link in the chain into memory freed with free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  // Under throughOrReplace each failed check below falls back to path itself, which the caller's
  // rename replaces; otherwise each is an error.
  if (!resolved) {
    if (replace) return path;
    if (errno == ENOENT)
      return Error("write " + path + ": the symbolic link's target does not exist");
    return Error("write " + path + ": cannot resolve the symbolic link: " + std::strerror(errno));
  }
  const std::string target = resolved.get();
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (replace) return path;
    return systemError("stat", target, errno);
  }
  if (!S_ISREG(info.st_mode)) {
    if (replace) return path;
    return Error("write " + path + ": the symbolic link leads to " + target +
                 ", which is not a regular file");
  }
  // Writing through is allowed only into a regular file owned by the effective user.
  if (info.st_uid != ::geteuid()) {
    if (replace) return path;
    return Error("write " + path + ": the symbolic link leads to " + target +
                 ", a file of another user");
  }
  return target;
}

}  // namespace

Status writeUserFile(const std::string& path, std::string_view contents, const userFileWrite& how) {
  // directoryMode 0 leaves parents untouched, so a missing parent fails the write.
  if (how.directoryMode != 0) {
    const std::string parent = parentDirectory(path);
    if (!parent.empty()) ORV_TRY(makeDirectories(parent, how.directoryMode));
  }
  std::string destination = path;
  struct stat info {};
  // Only the last element is checked for a link; anything else is written at its own name.
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    ORV_ASSIGN_OR_RETURN(destination, linkWriteDestination(path, how.links));
  }
  // The rename in the destination's directory replaces whatever name it
  // finds there, so a target swapped for a link in the meantime is never
  // written through.
  return writeFileAtomic(destination, contents, how.fileMode);
}

}  // namespace orvanta
