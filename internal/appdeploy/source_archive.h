// The source archive of a deployment: the project directory packed into a
// gzip-compressed tar in a temporary directory, without
// version-control data, build output, dependency folders and local secret
// files, with its size and SHA-256 digest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/support/cancellation.h"
#include "internal/support/error.h"

namespace orvanta::appdeploy {

inline constexpr std::int64_t SourceArchiveMaxFileBytes =
    104857600;  // a file of exactly this passes
inline constexpr int SourceArchiveMaxFiles = 50000;

struct archiveSummary {
  std::string Path;            // the temporary archive file ("tarvel-source-*.tar.gz", mode 0600)
  int Files = 0;               // file entries written
  std::int64_t SizeBytes = 0;  // size of the compressed archive file
  std::string Sha256;          // digest of the archive file, 64 lower-case hex digits
};

// True when the ignore rules leave the path out; `relativePath` is relative
// to the project directory with "/" separators (files and directories alike).
bool shouldIgnoreDeployPath(std::string_view relativePath);

// Packs the project directory (which may be given through a link to a
// directory): one entry per regular file that the ignore rules keep, in the
// walk order of walkTree, named by its relative path, mode 0600, its
// modification time rounded to the nearest second. Ignored directories are
// not read. The archive is made in `tempDir` (the system's temporary
// directory); on any failure no file is left behind. The archive belongs to
// the caller, which removes it when the command ends (deploy holds it as a
// TemporaryFile). Once the switch of `cancel` is thrown the packing stops
// with the error "interrupted".
Result<archiveSummary> createSourceArchive(const std::string& projectDir,
                                           const std::string& tempDir, const Cancellation& cancel);

}  // namespace orvanta::appdeploy
