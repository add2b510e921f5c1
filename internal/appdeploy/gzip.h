// gzip streams on zlib: a writer at the default compression level onto a
// file descriptor, and a reader of a gzip file that checks the header when it
// opens and the checksum and length of every member at its end.
#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/appdeploy/byte_stream.h"
#include "internal/support/unique_fd.h"

namespace orvanta::appdeploy {

class GzipWriter final : public ByteSink {
 public:
  // Writes to `fd` (not owned); `path` names the file in errors.
  GzipWriter(int fd, std::string path);
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  Status write(std::string_view bytes) override;
  // Ends the stream and writes what is left; writes after close fail.
  Status close();

 private:
  Status deflateBuffered(int flush);
  Status writeOut(const char* data, std::size_t size);

  int fd_;
  std::string path_;
  z_stream stream_{};
  bool ready_ = false;
  bool closed_ = false;
  std::string pending_;  // input gathered before it is compressed
  std::vector<char> out_;
};

class GzipReader final : public ByteReader {
 public:
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Opens a regular file and reads its gzip header; an unreadable header
  // ("gzip: invalid header", "gzip: unexpected end of file") closes the
  // file and is returned.
  static Result<std::unique_ptr<GzipReader>> open(const std::string& path);

  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  GzipReader(UniqueFd fd, std::string path);
  Result<bool> refill();  // false at the end of the file

  UniqueFd fd_;
  std::string path_;
  z_stream stream_{};
  bool ready_ = false;
  bool fileEnded_ = false;
  bool streamEnded_ = false;
  std::vector<unsigned char> in_;
};

// The gzip reader of a file path (same as GzipReader::open).
Result<std::unique_ptr<GzipReader>> gzipReader(const std::string& path);

}  // namespace orvanta::appdeploy
