/*
 * Builds output paths for the template and site commands and writes files through writeUserFile
 * with the mode constants from the header. A manifest may be written through a symbolic link; for
 * the site secret, the holding folders are prepared first and the file is checked with lstat, so a
 * link or non-regular entry is refused before writeUserFile, itself told to refuse links, runs.
 * The path helpers only join and inspect text, except shouldWriteTemplateAsDir and
 * siteDisplayName, which consult the file system.
 */
#include "internal/dynamicservice/output_files.h"

#include <sys/stat.h>

#include <algorithm>

#include "internal/dynamicservice/paths.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {

Status writeManifestFile(const std::string& path, std::string_view contents) {
  return writeUserFile(path, contents,
                       {manifestFileMode, manifestDirectoryMode, linkWrite::through});
}

// Through a link, the secret would land in whatever folder the link names,
// of whatever mode; so the folder holding it must be a real directory (made
// 0700 when missing, like its missing ancestors), and an existing secret a
// regular file.
Status writeSiteSecretFile(const std::string& path, std::string_view contents) {
  const std::string folder = parentDirectory(path);
  if (!folder.empty()) {
    const std::string above = parentDirectory(folder);
    // Missing ancestors above the holding folder are made with 0700 first; the folder itself is
    // then passed to checkDirectoriesBelow with the same mode.
    if (!above.empty()) ORV_TRY(makeDirectories(above, siteSecretDirectoryMode));
    ORV_TRY(checkDirectoriesBelow(above, lastElement(folder), siteSecretDirectoryMode));
  }
  struct stat info {};
  // lstat, unlike stat, reports a link itself, so a link at the file name is seen and refused; a
  // missing file is allowed and gets created.
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return linkRefused(path);
    if (!S_ISREG(info.st_mode)) return Error("write " + path + ": not a regular file");
  }
  return writeUserFile(path, contents, {siteSecretFileMode, 0, linkWrite::refuse});
}

bool shouldWriteTemplateAsDir(std::string_view path) {
  if (trimSpace(path).empty()) return false;
  struct stat info {};
  // An existing path is judged by its type, following links; only a missing path is judged by its
  // name.
  if (::stat(std::string(path).c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view last =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  // Example: "out/tool" is a directory, "out/tool.json" a file, and "out/v1.2/tool" a directory
  // since only the last element counts.
  return last.find('.') == std::string_view::npos;
}

std::string serviceTemplateOutputPath(std::string_view templateID, std::string_view out) {
  std::string path = trimSpace(out);
  if (path.empty()) {
    path = std::string(templateID);
    // Example: id "demo.weather" gives "demo-weather-service.json".
    std::replace(path.begin(), path.end(), '.', '-');
    path += "-service.json";
  }
  // A default name always contains '.', so it becomes a directory only if that path already exists
  // as one.
  if (shouldWriteTemplateAsDir(path)) path = joinPath(path, "service.json");
  return path;
}

std::string siteManifestDefaultPath(std::string_view siteDirectory) {
  return joinPath(siteDirectory, ".well-known", "kelbrin.json");
}

std::string siteSecretFilePath(std::string_view siteDirectory) {
  return joinPath(siteDirectory, ".kelbrin", "site.env");
}

std::string siteDisplayName(std::string_view siteDirectory) {
  const Result<std::string> absolute = absolutePath(siteDirectory);
  // When the absolute path cannot be formed, the fixed default name is used.
  const std::string name = absolute ? lastElement(*absolute) : "";
  if (name.empty() || name == "." || name == "/") return "My Tarvel Site";
  return name;
}

}  // namespace orvanta::dynamicservice
