/*
 * Implements gzip compression onto a file descriptor and gzip decompression from a file on zlib,
 * plus the in-memory reader. GzipWriter gathers input until 256 KiB, deflates it through a fixed
 * output buffer that is written out in full, and completes the stream only on close().
 * GzipReader::open checks that the file is regular and reads its header bytes. Those bytes go to
 * inflate, and read then refills from the file as input runs out, continuing across concatenated
 * members.
 */
#include "internal/appdeploy/gzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "internal/support/files.h"

namespace orvanta::appdeploy {
namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;
constexpr int kGzipWindowBits = 15 + 16;  // deflate window of 32 KiB inside a gzip wrapper

Error zlibError(const z_stream& stream, int rc) {
  if (rc == Z_MEM_ERROR) return Error("gzip: out of memory");
  if (stream.msg != nullptr) return Error(std::string("gzip: ") + stream.msg);
  return Error("gzip: invalid compressed data");
}

Error unexpectedEnd() { return Error("gzip: unexpected end of file"); }

}  // namespace

// Copies at most what remains, so it returns 0 once the view is empty.
Result<std::size_t> MemoryReader::read(char* buffer, std::size_t capacity) {
  std::size_t count = std::min(capacity, bytes_.size());
  std::memcpy(buffer, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return count;
}

GzipWriter::GzipWriter(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), out_(kBufferBytes) {
  // If setup fails, ready_ stays false, write and close report it, and the destructor skips
  // deflateEnd.
  ready_ = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8,
                        Z_DEFAULT_STRATEGY) == Z_OK;
  pending_.reserve(kBufferBytes);
}

GzipWriter::~GzipWriter() {
  if (ready_) deflateEnd(&stream_);
}

Status GzipWriter::write(std::string_view bytes) {
  if (!ready_) return Error("gzip: compressor could not start");
  if (closed_) return Error("gzip: write after close");
  pending_.append(bytes);
  // Input only accumulates below the threshold: three 100 KiB writes deflate once, on the third,
  // at 300 KiB.
  if (pending_.size() < kBufferBytes) return okStatus();
  return deflateBuffered(Z_NO_FLUSH);
}

Status GzipWriter::close() {
  if (!ready_) return Error("gzip: compressor could not start");
  if (closed_) return okStatus();
  closed_ = true;
  return deflateBuffered(Z_FINISH);
}

// Feeds all of pending_ and writes whatever each round produced. Without Z_FINISH it stops once
// the input is consumed and output room is left over; with Z_FINISH it stops at the stream end.
// pending_ is cleared only on success.
Status GzipWriter::deflateBuffered(int flush) {
  stream_.next_in = reinterpret_cast<Bytef*>(pending_.data());
  stream_.avail_in = static_cast<uInt>(pending_.size());
  for (;;) {
    stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
    stream_.avail_out = static_cast<uInt>(out_.size());
    int rc = deflate(&stream_, flush);
    if (rc == Z_STREAM_ERROR) return zlibError(stream_, rc);
    ORV_TRY(writeOut(out_.data(), out_.size() - stream_.avail_out));
    bool outputFull = stream_.avail_out == 0;
    if (flush == Z_FINISH ? rc == Z_STREAM_END : !outputFull && stream_.avail_in == 0) break;
  }
  pending_.clear();
  return okStatus();
}

Status GzipWriter::writeOut(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path_, errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return okStatus();
}

GzipReader::GzipReader(UniqueFd fd, std::string path)
    : fd_(std::move(fd)), path_(std::move(path)), in_(kBufferBytes) {}

GzipReader::~GzipReader() {
  if (ready_) inflateEnd(&stream_);
}

Result<std::unique_ptr<GzipReader>> GzipReader::open(const std::string& path) {
  // O_NONBLOCK: a FIFO in place of the archive must not hang the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) return Error("open " + path + ": not a regular file");
  // After the regular-file check, blocking mode is restored so later reads wait for data instead
  // of failing with EAGAIN.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return systemError("fcntl", path, errno);
  }
  std::unique_ptr<GzipReader> reader(new GzipReader(std::move(fd), path));
  // Gather the fixed part of the header: magic, method and flags, then six more bytes.
  std::size_t have = 0;
  // May read far past ten bytes, up to the whole buffer; all of it is handed to inflate, which
  // parses the header itself.
  while (have < 10) {
    ssize_t got = ::read(reader->fd_.get(), reader->in_.data() + have, reader->in_.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  static constexpr unsigned char kMagic[] = {0x1f, 0x8b, 0x08};
  // Only the bytes actually read are compared, so a short file with a wrong start reports an
  // invalid header and one with a right start reports an unexpected end.
  for (std::size_t i = 0; i < std::min<std::size_t>(have, 3); ++i) {
    if (reader->in_[i] != kMagic[i]) return Error("gzip: invalid header");
  }
  if (have < 10) return unexpectedEnd();
  if ((reader->in_[3] & 0xe0) != 0) return Error("gzip: invalid header");  // reserved flags
  if (inflateInit2(&reader->stream_, kGzipWindowBits) != Z_OK) return Error("gzip: out of memory");
  reader->ready_ = true;
  reader->stream_.next_in = reader->in_.data();
  reader->stream_.avail_in = static_cast<uInt>(have);
  return reader;
}

Result<bool> GzipReader::refill() {
  if (fileEnded_) return false;
  for (;;) {
    ssize_t got = ::read(fd_.get(), in_.data(), in_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path_, errno);
    }
    if (got == 0) {
      fileEnded_ = true;
      return false;
    }
    stream_.next_in = in_.data();
    stream_.avail_in = static_cast<uInt>(got);
    return true;
  }
}

Result<std::size_t> GzipReader::read(char* buffer, std::size_t capacity) {
  if (streamEnded_ || capacity == 0) return std::size_t{0};
  // The cap keeps the count within zlib's uInt avail_out.
  capacity = std::min<std::size_t>(capacity, 1u << 30);
  for (;;) {
    if (stream_.avail_in == 0) {
      // The result is not needed: at file end avail_in stays 0, and the check below reports the
      // truncation.
      ORV_ASSIGN_OR_RETURN(bool more, refill());
      (void)more;
    }
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(capacity);
    int rc = inflate(&stream_, Z_NO_FLUSH);
    std::size_t produced = capacity - stream_.avail_out;
    if (rc == Z_STREAM_END) {
      // A member ended; another may follow (concatenated gzip files read as one stream).
      if (stream_.avail_in == 0) {
        // With no input left a refill decides: no more bytes ends the stream for good, so later
        // calls return 0, while more bytes begin the next member after the reset.
        ORV_ASSIGN_OR_RETURN(bool more, refill());
        if (!more) {
          streamEnded_ = true;
          return produced;
        }
      }
      if (inflateReset(&stream_) != Z_OK) return zlibError(stream_, Z_STREAM_ERROR);
      if (produced > 0) return produced;
      continue;
    }
    // Z_BUF_ERROR means only that no progress was made. Any output is returned at once, so a read
    // can return less than capacity; with nothing produced and the file exhausted, the data is
    // reported truncated.
    if (rc != Z_OK && rc != Z_BUF_ERROR) return zlibError(stream_, rc);
    if (produced > 0) return produced;
    if (stream_.avail_in == 0 && fileEnded_) return unexpectedEnd();
  }
}

Result<std::unique_ptr<GzipReader>> gzipReader(const std::string& path) {
  return GzipReader::open(path);
}

}  // namespace orvanta::appdeploy
