// Writing a gzip-compressed tar of walked files into an open file: the part
// that the source archive and the build artifact share.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/appdeploy/gzip.h"
#include "internal/appdeploy/tar.h"
#include "internal/support/walk.h"

namespace orvanta::appdeploy {

class TarGzFile {
 public:
  // Writes to `fd` (not owned); `path` names the file in errors.
  TarGzFile(int fd, std::string path);

  TarWriter& tar() { return tar_; }

  // The header, then exactly `header.size` bytes of the walked regular file;
  // a file that is no longer that file, or whose size changed since the
  // walk saw it, fails.
  Status addFile(const WalkEntry& entry, const TarHeader& header);

  // Closes the tar writer, then the gzip writer (both always); the first error.
  Status finish();

 private:
  GzipWriter gzip_;
  TarWriter tar_;
  std::vector<char> buffer_;
};

// A modification time rounded to the nearest whole second.
std::int64_t roundedSeconds(const struct timespec& moment);

}  // namespace orvanta::appdeploy
