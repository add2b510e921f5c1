/*
 * Packs a build directory's OpenNext output and its top-level Wrangler files into one
 * gzip-compressed tar at a destination path. ArchiveOpenNextOutput checks the arguments and that
 * .open-next exists, then opens the destination under a TemporaryFile. packArtifact walks the root
 * and filters each entry through includeOpenNextArtifactPath before writing a header or a file
 * into the TarGzFile. The archive is finished and the file closed before the TemporaryFile is
 * released, so a failed run keeps no destination file.
 */
#include "internal/appdeploy/artifacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "internal/appdeploy/pack.h"
#include "internal/support/files.h"
#include "internal/support/temporary_file.h"
#include "internal/support/text.h"
#include "internal/support/walk.h"

namespace orvanta::appdeploy {
namespace {

constexpr std::array<std::string_view, 4> kArtifactTops{".open-next", "wrangler.json",
                                                        "wrangler.toml", "wrangler.jsonc"};

// Examples: "a/b/c" gives "a/b", "c" gives ".", and "/c" gives "/".
std::string parentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Status packArtifact(const std::string& root, TarGzFile& archive) {
  return walkTree(root, [&](const WalkEntry& entry) -> Result<WalkStep> {
    if (entry.relativePath == ".") return WalkStep::proceed;
    // A directory outside the four names is skipped whole, so "sub/.open-next" and node_modules
    // are never entered; a file outside them is passed over.
    if (!includeOpenNextArtifactPath(entry.relativePath)) {
      return entry.isDirectory() ? WalkStep::skipDirectory : WalkStep::proceed;
    }
    // Links, and FIFOs, sockets and devices, which have no content to pack.
    if (!entry.isDirectory() && !entry.isRegular()) return WalkStep::proceed;
    TarHeader header;
    header.name = std::string(entry.relativePath);
    // Keeps only the permission bits; the file type bits and the setuid, setgid and sticky bits
    // are dropped.
    header.mode = entry.info.st_mode & 0777;
    header.mtime = roundedSeconds(entry.info.st_mtim);
    if (entry.isDirectory()) {
      header.typeflag = TarTypeDirectory;
      ORV_TRY(archive.tar().writeHeader(header));
      return WalkStep::proceed;
    }
    header.typeflag = TarTypeRegular;
    header.size = entry.info.st_size;
    ORV_TRY(archive.addFile(entry, header));
    return WalkStep::proceed;
  });
}

}  // namespace

bool includeOpenNextArtifactPath(std::string_view relativePath) {
  // With no '/', find gives npos and substr keeps the whole path. The compare is exact, so
  // ".open-next-old" is left out.
  std::string_view first = relativePath.substr(0, relativePath.find('/'));
  for (std::string_view top : kArtifactTops) {
    if (first == top) return true;
  }
  return false;
}

Status ArchiveOpenNextOutput(const std::string& root, const std::string& dest) {
  if (trimSpace(root).empty() || trimSpace(dest).empty()) {
    return Error("root and dest are required");
  }
  std::string output = root + "/.open-next";
  struct stat info {};
  if (::stat(output.c_str(), &info) != 0) {
    return Error::wrap("OpenNext output is missing .open-next", systemError("stat", output, errno));
  }
  ORV_TRY(makeDirectories(parentOf(dest), 0700));
  // O_NOFOLLOW makes the open fail when dest itself is a symbolic link; O_TRUNC empties an
  // existing file.
  UniqueFd opened(
      ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!opened.valid()) return systemError("open", dest, errno);
  TemporaryFile file(dest, std::move(opened));  // removed again unless the archive is whole
  Status result;
  {
    TarGzFile archive(file.fd(), dest);
    Status walked = packArtifact(root, archive);
    Status finished = archive.finish();
    // finish runs even after a failed walk, but the walk's error wins over the finish's.
    result = walked ? finished : walked;
  }
  int closeError = file.close();
  // A close error counts only when nothing failed before it, and release keeps dest only when the
  // whole run succeeded.
  if (result && closeError != 0) result = systemError("close", dest, closeError);
  if (result) file.release();
  return result;
}

}  // namespace orvanta::appdeploy
