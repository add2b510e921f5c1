#include "internal/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/support/crypto.h"
#include "internal/support/env.h"

namespace orvanta {

Error systemError(std::string_view operation, const std::string& path, int errorNumber) {
  return Error(std::string(operation) + " " + path + ": " + std::strerror(errorNumber));
}

std::string temporaryDirectory(const Environment& env) {
  std::string dir = env.get("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

namespace {

// Closes the descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status makeOneDirectory(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return okStatus();
  int mkdirError = errno;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return okStatus();
    return systemError("mkdir", path, ENOTDIR);
  }
  return systemError("mkdir", path, mkdirError);
}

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

std::string temporaryName(const std::string& path, int attempt) {
  auto random = randomBytes(8);
  std::string suffix =
      random ? hexLower(*random) : std::to_string(::getpid()) + "-" + std::to_string(attempt);
  std::string dir = directoryOf(path);
  std::string prefix = dir == "/" ? "/" : dir + "/";
  return prefix + "." + baseNameOf(path) + ".tmp-" + suffix;
}

// Opens a fresh temporary file beside `path`; never reuses or follows an existing name.
Result<int> createTemporary(const std::string& path, mode_t mode, std::string& tempPath) {
  for (int attempt = 0;; ++attempt) {
    tempPath = temporaryName(path, attempt);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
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
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return systemError("open", dir, errno);
  // Some file systems cannot sync a directory; the rename itself has happened.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) {
    return systemError("sync", dir, errno);
  }
  return okStatus();
}

}  // namespace

Result<std::string> readWholeFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return systemError("open", path, errno);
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

Result<std::string> readDescriptor(int fd, const std::string& path, std::size_t maxBytes) {
  std::string contents;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (got == 0) return contents;
    if (static_cast<std::size_t>(got) > maxBytes - contents.size()) {
      return Error("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return systemError("stat", path, errno);
  if (S_ISDIR(info.st_mode)) return systemError("read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) return Error("read " + path + ": not a regular file");
  // O_NONBLOCK: should the path have been swapped for a FIFO, the open does not hang.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return systemError("open", path, errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(opened.st_mode)) return Error("read " + path + ": not a regular file");
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return systemError("fcntl", path, errno);
  }
  return readDescriptor(fd.get(), path, maxBytes);
}

Status makeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return systemError("mkdir", path, ENOENT);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return okStatus();
  for (std::size_t end = path.find('/', 1); end != std::string::npos;
       end = path.find('/', end + 1)) {
    if (path[end - 1] == '/') continue;  // "a//b"
    ORV_TRY(makeOneDirectory(path.substr(0, end), mode));
  }
  if (path.back() == '/') return okStatus();
  return makeOneDirectory(path, mode);
}

Status writeFileAtomic(const std::string& path, std::string_view contents, mode_t mode) {
  std::string tempPath;
  auto opened = createTemporary(path, mode, tempPath);
  if (!opened) return opened.error();
  FileDescriptor fd(*opened);
  Status filled = fillTemporary(fd.get(), contents, mode, tempPath);
  if (filled && ::close(fd.release()) != 0) filled = systemError("close", tempPath, errno);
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

}  // namespace orvanta
