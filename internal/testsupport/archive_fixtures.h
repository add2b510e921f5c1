// Test fixtures for the archive tests: tars written by libarchive (an
// independent writer) or by this library's own writer, gzip wrapping, and
// the outside tools GNU tar and bsdtar.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/support/error.h"

namespace orvanta::appdeploy::testing {

struct FixtureEntry {
  FixtureEntry(std::string entryName, char entryType = '0', std::string entryContent = "",
               std::string entryLink = "", int entryMode = 0644, long long entryMtime = 1700000000)
      : name(std::move(entryName)),
        type(entryType),
        content(std::move(entryContent)),
        link(std::move(entryLink)),
        mode(entryMode),
        mtime(entryMtime) {}

  std::string name;
  char type = '0';  // the tar type byte
  std::string content;
  std::string link;  // target of a hard ('1') or symbolic ('2') link
  int mode = 0644;
  long long mtime = 1700000000;
};

enum class TarFlavour { pax, gnu, ustar };

// The entries as libarchive writes them (types '0', '1', '2', '3', '4', '5', '6').
std::string libarchiveTar(const std::vector<FixtureEntry>& entries, TarFlavour flavour);
// The entries as this library's writer writes them, any type byte.
std::string ownTar(const std::vector<FixtureEntry>& entries);
std::string gzipped(std::string_view bytes);

// One entry as libarchive reads it: its pathname and link target (hard or
// symbolic) as bytes in the process's locale.
struct LibarchiveEntry {
  std::string name;
  std::string link;
};

// The entries of a tar (gzip-compressed or not) as libarchive reads them, or
// libarchive's message for the first header it does not read cleanly: a
// warning, such as a name it cannot convert to the locale, fails too.
Result<std::vector<LibarchiveEntry>> libarchiveEntries(std::string_view tar);

void writeBytes(const std::string& path, std::string_view bytes);
std::string readBytes(const std::string& path);

// Runs a program in `dir`, failing the test unless it exits with 0; answers its output.
std::string runTool(const std::vector<std::string>& words, const std::string& dir);

// "relative-path kind" of everything below `dir` (kind d, f, l or o), sorted.
std::vector<std::string> treeListing(const std::string& dir);

// Lowers the limit of open descriptors to a few above those in use, so that
// a walk into a deep tree fails; restored on destruction.
class FewDescriptors {
 public:
  explicit FewDescriptors(int spare);
  ~FewDescriptors();
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

 private:
  unsigned long long saved_ = 0;
};

// A chain of `depth` nested directories below `dir` with a file at the bottom.
void makeDeepTree(const std::string& dir, int depth);

}  // namespace orvanta::appdeploy::testing
