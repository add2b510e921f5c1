#include "internal/appdeploy/source_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "internal/appdeploy/pack.h"
#include "internal/support/cancellation.h"
#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/temporary_file.h"
#include "internal/support/walk.h"

namespace orvanta::appdeploy {
namespace {

// Left out wherever they stand when they are the first element of a path.
constexpr std::array<std::string_view, 10> kTopLevelIgnored{
    ".git",   "data",    "dist",     ".next",     ".cache",
    ".turbo", ".vercel", "coverage", ".wrangler", "node_modules"};

// Left out at any depth: local secrets (".env", and ".dev.vars" of Workers
// projects, never deployed), system clutter and older archives.
constexpr std::array<std::string_view, 4> kNamesIgnored{".env", ".DS_Store", "tarvel-source.tar.gz",
                                                        ".dev.vars"};

Status packProject(const std::string& projectDir, TarGzFile& archive, int& files,
                   const Cancellation& cancel) {
  return walkTree(projectDir, [&](const WalkEntry& entry) -> Result<WalkStep> {
    if (cancel.cancelled()) return Error("interrupted");
    if (entry.relativePath == ".") return WalkStep::proceed;
    if (shouldIgnoreDeployPath(entry.relativePath)) {
      return entry.isDirectory() ? WalkStep::skipDirectory : WalkStep::proceed;
    }
    if (!entry.isRegular()) return WalkStep::proceed;  // directories are entered, never written
    if (entry.info.st_size > SourceArchiveMaxFileBytes) {
      return Error("file " + std::string(entry.relativePath) + " is too large for source upload (" +
                   std::to_string(SourceArchiveMaxFileBytes) + " bytes max)");
    }
    if (++files > SourceArchiveMaxFiles) {
      return Error("too many files in source directory (" + std::to_string(SourceArchiveMaxFiles) +
                   " max)");
    }
    TarHeader header;
    header.name = std::string(entry.relativePath);
    header.typeflag = TarTypeRegular;
    header.mode = 0600;
    header.size = entry.info.st_size;
    header.mtime = roundedSeconds(entry.info.st_mtim);
    ORV_TRY(archive.addFile(entry, header));
    return WalkStep::proceed;
  });
}

// Size and SHA-256 of the finished file, read back from its start.
Status summarize(archiveSummary& summary) {
  UniqueFd fd(::open(summary.Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", summary.Path, errno);
  SHA256Stream digest;
  std::vector<char> buffer(256 * 1024);
  std::int64_t size = 0;
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("read", summary.Path, errno);
    }
    if (got == 0) break;
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    size += got;
  }
  summary.SizeBytes = size;
  summary.Sha256 = digest.finishHex();
  return okStatus();
}

}  // namespace

bool shouldIgnoreDeployPath(std::string_view relativePath) {
  std::string_view first = relativePath.substr(0, relativePath.find('/'));
  std::size_t slash = relativePath.find_last_of('/');
  std::string_view last =
      slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
  for (std::string_view name : kTopLevelIgnored) {
    if (first == name) return true;
  }
  for (std::string_view name : kNamesIgnored) {
    if (last == name) return true;
  }
  return (last.size() > 4 && last.starts_with(".env.")) || last.starts_with(".dev.vars.");
}

Result<archiveSummary> createSourceArchive(const std::string& projectDir,
                                           const std::string& tempDir, const Cancellation& cancel) {
  struct stat info {};
  if (::stat(projectDir.c_str(), &info) != 0) return systemError("stat", projectDir, errno);
  if (!S_ISDIR(info.st_mode)) return Error(projectDir + " is not a directory");

  // Removed again on every failure below.
  ORV_ASSIGN_OR_RETURN(TemporaryFile file,
                       TemporaryFile::create(tempDir, "tarvel-source-", ".tar.gz"));
  archiveSummary summary;
  summary.Path = file.path();
  Status result;
  {
    TarGzFile archive(file.fd(), file.path());
    Status walked = packProject(projectDir, archive, summary.Files, cancel);
    Status finished = archive.finish();
    result = walked ? finished : walked;
  }
  int closeError = file.close();
  if (result && closeError != 0) result = systemError("close", file.path(), closeError);
  if (result) result = summarize(summary);
  if (!result) return result.error();
  file.release();  // the caller's from now on
  return summary;
}

}  // namespace orvanta::appdeploy
