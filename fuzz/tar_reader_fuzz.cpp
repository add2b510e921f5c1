// libFuzzer target of the archive reader: the input is read as a tar stream
// (first byte even) or as a gzip file holding one (first byte odd), every
// entry and all of its content to the end. Built only with -DORVANTA_FUZZ=ON
// and clang; see fuzz/run.sh.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/appdeploy/gzip.h"
#include "internal/appdeploy/tar.h"

namespace {

using orvanta::appdeploy::ByteReader;
using orvanta::appdeploy::TarReader;

void readEverything(ByteReader& input) {
  TarReader reader(input);
  char buffer[8192];
  for (int entries = 0; entries < 100000; ++entries) {
    auto header = reader.next();
    if (!header || !*header) return;
    for (;;) {
      auto got = reader.read(buffer, sizeof buffer);
      if (!got || *got == 0) break;
    }
  }
}

// The gzip reader opens a path: hand it the bytes through an anonymous memory file.
void readGzipFile(const uint8_t* data, size_t size) {
  int fd = ::memfd_create("fuzz", 0);
  if (fd < 0) return;
  if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
    auto gzip = orvanta::appdeploy::gzipReader("/proc/self/fd/" + std::to_string(fd));
    if (gzip) readEverything(**gzip);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    readGzipFile(data + 1, size - 1);
  } else {
    orvanta::appdeploy::MemoryReader input(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    readEverything(input);
  }
  return 0;
}
