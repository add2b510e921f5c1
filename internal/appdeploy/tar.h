// A small tar codec: POSIX ustar headers with PAX extended records where a
// value does not fit. The writer emits exactly what it is given (no "/"
// after directory names, no padding past the end-of-archive marker); a name
// that is no UTF-8 keeps its bytes, in the ustar fields where it fits them,
// else in a PAX record under hdrcharset=BINARY. The reader consumes PAX
// ("x") and GNU long-name ("L", "K") records itself, hands names over as the
// bytes they are (whatever hdrcharset says), hands every other entry to the
// caller with its raw type byte, and treats a stream that ends before its
// end-of-archive marker as truncated.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "internal/appdeploy/byte_stream.h"

namespace orvanta::appdeploy {

inline constexpr char TarTypeRegular = '0';
inline constexpr char TarTypeRegularOld = '\0';  // regular file in old archives
inline constexpr char TarTypeHardLink = '1';
inline constexpr char TarTypeSymlink = '2';
inline constexpr char TarTypeDirectory = '5';
inline constexpr char TarTypePaxHeader = 'x';
inline constexpr char TarTypePaxGlobal = 'g';
inline constexpr char TarTypeGnuLongName = 'L';
inline constexpr char TarTypeGnuLongLink = 'K';

// The largest PAX or GNU long-name record a reader accepts for one entry.
inline constexpr std::int64_t TarMaxExtendedHeaderBytes = 1 << 20;

struct TarHeader {
  std::string name;
  char typeflag = TarTypeRegular;
  std::int64_t mode = 0;   // permission bits
  std::int64_t size = 0;   // bytes of content
  std::int64_t mtime = 0;  // whole seconds since 1970
  std::string linkname;
};

class TarWriter {
 public:
  explicit TarWriter(ByteSink& out) : out_(out) {}

  // Starts an entry; the content of the one before must be complete. Owner
  // ids are 0 and owner names empty.
  Status writeHeader(const TarHeader& header);
  // Content of the current entry, at most its declared size in all.
  Status write(std::string_view content);
  // Pads the last entry and writes the end-of-archive marker (two zero blocks).
  Status close();

 private:
  Status finishEntry();
  Status writePaxRecords(const TarHeader& header,
                         const std::map<std::string, std::string>& records);

  ByteSink& out_;
  std::int64_t remaining_ = 0;
  std::int64_t padding_ = 0;
  std::string currentName_;
  bool closed_ = false;
};

class TarReader {
 public:
  explicit TarReader(ByteReader& in) : in_(in) {}

  // The next entry (skipping what is left of the current one's content), or
  // nullopt after the end-of-archive marker.
  Result<std::optional<TarHeader>> next();
  // Content of the current entry; 0 at its end. A stream that ends inside
  // the content fails with "tar: unexpected end of archive".
  Result<std::size_t> read(char* buffer, std::size_t capacity);

 private:
  Status readBlock(char* block, bool& atEnd);
  Status readExact(char* buffer, std::size_t size);
  Status skip(std::int64_t bytes);
  Result<std::string> readExtended(std::int64_t size);
  Result<std::optional<TarHeader>> endOfArchive();

  ByteReader& in_;
  std::int64_t remaining_ = 0;
  std::int64_t padding_ = 0;
  bool ended_ = false;
};

}  // namespace orvanta::appdeploy
