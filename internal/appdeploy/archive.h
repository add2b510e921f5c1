// Source archives on the build side: safe names for ids, the name rules of
// archive entries, and the extraction of an uploaded source archive (a
// gzip-compressed tar) into a build directory. Extraction refuses every
// entry that would land outside the directory, every entry that is neither a
// regular file nor a directory, and any archive that exceeds its limits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/appdeploy/policy.h"
#include "internal/support/error.h"

namespace orvanta::appdeploy {

// Limits that apply where ArchiveLimits leaves a member unset (zero or less).
inline constexpr std::int64_t ExtractionDefaultMaxFiles = 50000;
inline constexpr std::int64_t ExtractionDefaultMaxFileBytes = 104857600;
inline constexpr std::int64_t ExtractionDefaultMaxUncompressedBytes = 2147483648;

// The id trimmed, with every character but A-Z, a-z, 0-9, "-", "_" and "."
// dropped; "artifact" when nothing is left. Dots are kept, so an id of dots
// comes back as dots: use buildDirectoryName for a directory under a root.
std::string sanitizePathID(std::string_view id);

// sanitizePathID of a build id as the name of its work directory under a
// root. Refuses, before anything touches the disk, an id that is blank or
// that reduces to "." or "..", which would name the root or its parent.
Result<std::string> buildDirectoryName(std::string_view id);

// The name rules of archive entries: not empty, relative (no leading "/" or
// "\"), and not escaping the root once "\" is read as "/" and the path is
// cleaned lexically.
Status validateArchivePath(std::string_view name);

// Extracts the whole gzip-compressed tar at `archivePath` into `destDir`
// (created with mode 0700 when the first entry needs it): directories with
// mode 0700, regular files with mode 0600. Every check of an entry runs
// before anything of it is written; entries before a failing one stay.
// Nothing is ever written outside `destDir`, and no link is followed
// inside it.
Status ExtractSourceArchive(const std::string& archivePath, const std::string& destDir,
                            const ArchiveLimits& limits);

}  // namespace orvanta::appdeploy
