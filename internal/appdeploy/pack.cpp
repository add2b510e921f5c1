/*
 * Streams walked regular files into a tar writer stacked on a gzip writer over one open
 * descriptor. addFile writes the header first and then copies the file in 128 KiB reads, checking
 * the byte count against the header. finish must come last: it closes the tar layer, which writes
 * into gzip, before closing gzip.
 */
#include "internal/appdeploy/pack.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvanta::appdeploy {
namespace {

Error changedWhileArchived(std::string_view path) {
  return Error("file " + std::string(path) + " changed size while being archived");
}

}  // namespace

TarGzFile::TarGzFile(int fd, std::string path)
    : gzip_(fd, std::move(path)), tar_(gzip_), buffer_(128 * 1024) {}

Status TarGzFile::addFile(const WalkEntry& entry, const TarHeader& header) {
  ORV_ASSIGN_OR_RETURN(UniqueFd file, openWalkedFile(entry));
  ORV_TRY(tar_.writeHeader(header));
  std::int64_t copied = 0;
  for (;;) {
    ssize_t got = ::read(file.get(), buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error("read " + std::string(entry.path) + ": " + std::strerror(errno));
    }
    if (got == 0) break;
    // Extra bytes are refused before they are written, so the entry never exceeds header.size.
    if (got > header.size - copied) return changedWhileArchived(entry.path);
    copied += got;
    ORV_TRY(tar_.write(std::string_view(buffer_.data(), static_cast<std::size_t>(got))));
  }
  // A file that shrank is refused here, after the copy; the header already promised header.size
  // bytes.
  if (copied != header.size) return changedWhileArchived(entry.path);
  int closeError = file.close();
  if (closeError != 0)
    return Error("close " + std::string(entry.path) + ": " + std::strerror(closeError));
  return okStatus();
}

Status TarGzFile::finish() {
  Status tarClosed = tar_.close();
  Status gzipClosed = gzip_.close();
  // Both closes always run; the tar error wins when both fail.
  return tarClosed ? gzipClosed : tarClosed;
}

std::int64_t roundedSeconds(const struct timespec& moment) {
  // tv_nsec is always below one second, so rounding is half-up: 10 s plus 500000000 ns gives 11.
  return static_cast<std::int64_t>(moment.tv_sec) + (moment.tv_nsec >= 500000000 ? 1 : 0);
}

}  // namespace orvanta::appdeploy
