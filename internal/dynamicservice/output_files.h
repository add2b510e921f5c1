// Where the template and site commands put their files, and how they write
// them: manifests and templates with mode 0644 in folders made with 0755,
// the site signing secret with 0600 in folders made with 0700, each file
// replaced atomically. Paths are built lexically.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::dynamicservice {

inline constexpr mode_t manifestFileMode = 0644;
inline constexpr mode_t manifestDirectoryMode = 0755;
inline constexpr mode_t siteSecretFileMode = 0600;
inline constexpr mode_t siteSecretDirectoryMode = 0700;

// Creates the missing parent folders (none for a bare file name) and
// replaces the file; through a symbolic link the link's target is replaced
// and the link kept, and a link that leads to no regular file is refused.
Status writeManifestFile(const std::string& path, std::string_view contents);
// As writeManifestFile, but never through a symbolic link: one at the file,
// or at the folder that holds it, is refused by name, and so is an existing
// entry that is not a regular file.
Status writeSiteSecretFile(const std::string& path, std::string_view contents);

// Whether a template output path names a directory: an existing path when it
// is one; otherwise when its last element has no extension (no "." after
// the last "/" or "\"). A blank path is not one.
bool shouldWriteTemplateAsDir(std::string_view path);

// The output file of a template: the trimmed --out value, or the id with
// every "." made "-" followed by "-service.json" in the current directory;
// "service.json" inside it when it names a directory.
std::string serviceTemplateOutputPath(std::string_view templateID, std::string_view out);

// <dir>/.well-known/kelbrin.json and <dir>/.kelbrin/site.env.
std::string siteManifestDefaultPath(std::string_view siteDirectory);
std::string siteSecretFilePath(std::string_view siteDirectory);

// The last element of the directory's absolute path; "My Tarvel Site" when
// that is empty, "." or the root.
std::string siteDisplayName(std::string_view siteDirectory);

}  // namespace orvanta::dynamicservice
