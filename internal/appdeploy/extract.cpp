/*
 * Unpacks a gzip-compressed tar archive beneath a destination directory, accepting only regular
 * files and directories. ExtractSourceArchive chains a GzipReader into a TarReader and checks each
 * name with validateArchivePath. It checks the name again as an absolute path against the
 * destination, enforces the file-count, per-file and total-size limits, and then hands the path
 * elements to an Extraction. Extraction walks directories one element at a time through
 * descriptors, caches the last parent for siblings, and copies content straight from the tar
 * reader.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "internal/appdeploy/archive.h"
#include "internal/appdeploy/gzip.h"
#include "internal/appdeploy/tar.h"
#include "internal/support/files.h"
#include "internal/support/paths.h"
#include "internal/support/text.h"
#include "internal/support/unique_fd.h"

namespace orvanta::appdeploy {
namespace {

Error escapes(std::string_view name) {
  return Error("source archive path " + quote(name) + " escapes the project root");
}

bool isSafeIDCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// An empty input gives no elements, and a trailing slash adds none: "a/b/" gives a and b, while
// "a//b" gives a, an empty element and b.
std::vector<std::string> splitElements(std::string_view relative) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (begin < relative.size()) {
    std::size_t end = relative.find('/', begin);
    if (end == std::string_view::npos) end = relative.size();
    parts.emplace_back(relative.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

std::int64_t limitOrDefault(std::int64_t limit, std::int64_t fallback) {
  return limit > 0 ? limit : fallback;
}

// Writes entries beneath one destination directory. Directories are opened
// element by element without following links, so nothing that exists there
// already can redirect a write outside it.
class Extraction {
 public:
  explicit Extraction(std::string destDir) : dest_(std::move(destDir)), buffer_(256 * 1024) {}

  // With no elements, meaning the destination itself, this only opens the root; the descriptor
  // stays with the extraction.
  Status makeDirectory(const std::vector<std::string>& elements) {
    ORV_ASSIGN_OR_RETURN(int fd, openDirectory(elements, elements.size()));
    (void)fd;
    return okStatus();
  }

  Status writeFile(const std::vector<std::string>& elements, const std::string& target,
                   TarReader& tar) {
    ORV_ASSIGN_OR_RETURN(int parent, openDirectory(elements, elements.size() - 1));
    // O_NOFOLLOW makes an existing link at the name fail the open instead of being followed, and
    // O_NONBLOCK keeps a FIFO there from blocking it. O_TRUNC lets a later entry of the same name
    // replace the earlier content.
    UniqueFd out(::openat(parent, elements.back().c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600));
    if (!out.valid()) return systemError("open", target, errno);
    Status copied = copyContent(tar, out.get(), target);
    // The file is closed before the copy result is checked, so the descriptor is released either
    // way; a copy error takes precedence over a close error.
    int closeError = out.close();
    if (!copied) return copied;
    if (closeError != 0) return systemError("close", target, closeError);
    return okStatus();
  }

 private:
  // The directory made of the first `count` elements, created (mode 0700)
  // where missing; the descriptor stays owned by the extraction.
  Result<int> openDirectory(const std::vector<std::string>& elements, std::size_t count) {
    // The root is made and opened on first use and kept for every later entry.
    if (!root_.valid()) {
      ORV_TRY(makeDirectories(dest_, 0700));
      root_ = UniqueFd(::open(dest_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!root_.valid()) return systemError("open", dest_, errno);
    }
    std::string relative;
    for (std::size_t i = 0; i < count; ++i) relative += (i ? "/" : "") + elements[i];
    if (count == 0) return root_.get();
    // Sibling files reuse the cached parent; any other path walks again from the root and replaces
    // the cache.
    if (cached_.valid() && cachedPath_ == relative) return cached_.get();
    UniqueFd current;
    std::string path = dest_;
    for (std::size_t i = 0; i < count; ++i) {
      int parent = current.valid() ? current.get() : root_.get();
      path += "/" + elements[i];
      // EEXIST is accepted so that existing directories pass; if the name is a file or a link, the
      // following openat fails and is reported as mkdir.
      if (::mkdirat(parent, elements[i].c_str(), 0700) != 0 && errno != EEXIST) {
        return systemError("mkdir", path, errno);
      }
      UniqueFd next(
          ::openat(parent, elements[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.valid()) return systemError("mkdir", path, errno);
      current = std::move(next);
    }
    cached_ = std::move(current);
    cachedPath_ = relative;
    return cached_.get();
  }

  // Copies until tar.read returns 0, resuming short writes and retrying EINTR.
  Status copyContent(TarReader& tar, int fd, const std::string& target) {
    for (;;) {
      ORV_ASSIGN_OR_RETURN(std::size_t got, tar.read(buffer_.data(), buffer_.size()));
      if (got == 0) return okStatus();
      const char* data = buffer_.data();
      while (got > 0) {
        ssize_t written = ::write(fd, data, got);
        if (written < 0) {
          if (errno == EINTR) continue;
          return systemError("write", target, errno);
        }
        data += written;
        got -= static_cast<std::size_t>(written);
      }
    }
  }

  std::string dest_;
  UniqueFd root_;
  UniqueFd cached_;  // the directory of the last entry, reused by its siblings
  std::string cachedPath_;
  std::vector<char> buffer_;
};

struct ResolvedLimits {
  std::int64_t maxFiles;
  std::int64_t maxFileBytes;
  std::int64_t maxUncompressedBytes;
};

}  // namespace

// Only letters, digits, '-', '_' and '.' are kept from the trimmed id, so "my build/1" becomes
// "mybuild1"; an id that keeps nothing becomes "artifact".
std::string sanitizePathID(std::string_view id) {
  std::string out;
  for (char c : trimSpace(id)) {
    if (isSafeIDCharacter(c)) out += c;
  }
  return out.empty() ? "artifact" : out;
}

// A blank id is refused rather than named "artifact", as is one that sanitizes to "." or "..",
// such as " .. ".
Result<std::string> buildDirectoryName(std::string_view id) {
  std::string name = sanitizePathID(id);
  if (trimSpace(id).empty() || name == "." || name == "..") {
    return Error("build id " + quote(id) + " does not name a safe work directory");
  }
  return name;
}

Status validateArchivePath(std::string_view name) {
  if (name.empty()) return Error("source archive contains an empty path");
  if (name.front() == '/' || name.front() == '\\') {
    return Error("source archive path " + quote(name) + " must be relative");
  }
  std::string slashed(name);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  // Backslashes become slashes first so they are judged as separators; a name that cleans to "."
  // is refused along with names that climb above the root.
  std::string cleaned = cleanPath(slashed);
  if (cleaned == "." || cleaned == ".." || cleaned.starts_with("../") ||
      cleaned.find("/../") != std::string::npos) {
    return escapes(name);
  }
  return okStatus();
}

Status ExtractSourceArchive(const std::string& archivePath, const std::string& destDir,
                            const ArchiveLimits& limits) {
  ORV_ASSIGN_OR_RETURN(auto gzip, gzipReader(archivePath));
  const ResolvedLimits limit{
      limitOrDefault(limits.MaxFiles, ExtractionDefaultMaxFiles),
      limitOrDefault(limits.MaxFileBytes, ExtractionDefaultMaxFileBytes),
      limitOrDefault(limits.MaxUncompressedBytes, ExtractionDefaultMaxUncompressedBytes)};
  ORV_ASSIGN_OR_RETURN(std::string dest, absolutePath(destDir));
  // The trailing slash stops a sibling such as /dest-other from passing the prefix check for
  // /dest; "/" already ends in one.
  const std::string inside = dest == "/" ? dest : dest + "/";
  TarReader tar(*gzip);
  Extraction extraction(dest);
  std::int64_t files = 0;
  std::int64_t total = 0;
  for (;;) {
    ORV_ASSIGN_OR_RETURN(std::optional<TarHeader> entry, tar.next());
    if (!entry) return okStatus();
    std::string name = trimSpace(entry->name);
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    ORV_TRY(validateArchivePath(name));
    std::string target = cleanPath(dest + "/" + name);
    if (target != dest && !target.starts_with(inside)) return escapes(name);
    std::vector<std::string> elements = splitElements(
        target == dest ? std::string_view() : std::string_view(target).substr(inside.size()));

    if (entry->typeflag == TarTypeRegular || entry->typeflag == TarTypeRegularOld) {
      // Only regular files count toward the file limit.
      if (++files > limit.maxFiles) {
        return Error("source archive has too many files: maximum is " +
                     std::to_string(limit.maxFiles));
      }
      if (entry->size < 0 || entry->size > limit.maxFileBytes) {
        return Error("source archive file " + quote(name) + " exceeds the per-file limit of " +
                     std::to_string(limit.maxFileBytes) + " bytes");
      }
      // Written as a subtraction so the sum cannot overflow; total stays at or below the maximum,
      // so the difference is never negative.
      if (entry->size > limit.maxUncompressedBytes - total) {
        return Error("source archive expands beyond " + std::to_string(limit.maxUncompressedBytes) +
                     " bytes");
      }
      total += entry->size;
      if (elements.empty()) return escapes(name);  // the destination itself is no file
      ORV_TRY(extraction.writeFile(elements, target, tar));
    } else if (entry->typeflag == TarTypeDirectory) {
      ORV_TRY(extraction.makeDirectory(elements));
    } else {
      // Any other type flag ends the whole extraction with an error, and entries already written
      // stay on disk.
      return Error("source archive contains unsupported entry " + quote(name) + " type " +
                   std::to_string(static_cast<unsigned char>(entry->typeflag)));
    }
  }
}

}  // namespace orvanta::appdeploy
