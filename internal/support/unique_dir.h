// An open directory stream that is closed when its holder goes away.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <utility>

#include "internal/support/unique_fd.h"

namespace orvanta {

class UniqueDir {
 public:
  UniqueDir() = default;
  explicit UniqueDir(DIR* dir) : dir_(dir) {}
  ~UniqueDir() { reset(); }
  UniqueDir(UniqueDir&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
  UniqueDir& operator=(UniqueDir&& other) noexcept {
    if (this != &other) {
      reset();
      dir_ = std::exchange(other.dir_, nullptr);
    }
    return *this;
  }
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;

  // A stream on the open directory `fd`, which belongs to the stream from
  // then on. When that fails (or `fd` holds nothing) the stream is empty,
  // the descriptor is closed and errno tells why.
  static UniqueDir adopt(UniqueFd fd) {
    if (!fd.valid()) return UniqueDir();
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) {
      const int error = errno;
      fd.reset();
      errno = error;
      return UniqueDir();
    }
    (void)fd.release();
    return UniqueDir(dir);
  }

  DIR* get() const { return dir_; }
  bool valid() const { return dir_ != nullptr; }
  void reset() {
    if (dir_ != nullptr) ::closedir(dir_);
    dir_ = nullptr;
  }

 private:
  DIR* dir_ = nullptr;
};

}  // namespace orvanta
