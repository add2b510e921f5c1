// The two stream ends that the tar and gzip codecs are chained through.
#pragma once

#include <cstddef>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::appdeploy {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to `capacity` bytes into `buffer`; 0 only at the end of the stream.
  virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual Status write(std::string_view bytes) = 0;
};

// Reads a byte string held in memory.
class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
  Result<std::size_t> read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
};

}  // namespace orvanta::appdeploy
