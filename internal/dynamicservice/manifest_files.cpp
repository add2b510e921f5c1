#include "internal/dynamicservice/manifest_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "internal/dynamicservice/paths.h"
#include "internal/dynamicservice/yaml_record.h"
#include "internal/support/files.h"
#include "internal/support/heap.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

constexpr off_t largeManifestBytes = off_t{1} << 20;

}  // namespace

Result<bool> isDirectoryPath(const std::string& path, std::string_view what) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return Error("stat " + std::string(what) + ": stat " + path + ": " + std::strerror(errno));
  }
  return S_ISDIR(info.st_mode);
}

std::string firstExisting(const std::string& directory, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string candidate = joinPath(directory, name);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0) return candidate;
  }
  return "";
}

Result<std::string> ResolveManifestPath(std::string_view path) {
  const std::string trimmed = trimSpace(path);
  if (trimmed.empty()) return Error("manifest path is required");
  ORV_ASSIGN_OR_RETURN(bool directory, isDirectoryPath(trimmed, "manifest path"));
  if (!directory) return trimmed;
  std::string found = firstExisting(trimmed, {"service.yaml", "service.yml", "service.json"});
  if (found.empty()) {
    return Error("directory " + trimmed +
                 " does not contain service.yaml, service.yml, or service.json");
  }
  return found;
}

Result<Manifest> DecodeManifest(std::string_view bytes, std::string_view name) {
  if (toLowerAscii(name).ends_with(".json")) {
    auto manifest = decodeJSONRecord<Manifest>(bytes);
    if (!manifest) return Error::wrap("decode JSON manifest", manifest.error());
    return manifest;
  }
  auto manifest = decodeYamlRecord<Manifest>(bytes);
  if (!manifest) return Error::wrap("decode YAML manifest", manifest.error());
  return manifest;
}

Result<LoadedManifest> LoadManifestFile(std::string_view path) {
  LoadedManifest loaded;
  ORV_ASSIGN_OR_RETURN(loaded.path, ResolveManifestPath(path));
  // A large manifest's records take several times its size in small
  // blocks; the file's size is only a hint here (the read checks the file).
  struct stat info {};
  if (::stat(loaded.path.c_str(), &info) == 0 && info.st_size >= largeManifestBytes) {
    reserveHeap(8 * static_cast<std::size_t>(info.st_size));
  }
  auto bytes = readRegularFile(loaded.path, maxManifestFileBytes);
  if (!bytes) return Error::wrap("read manifest", bytes.error());
  loaded.bytes = std::move(*bytes);
  ORV_ASSIGN_OR_RETURN(loaded.manifest, DecodeManifest(loaded.bytes, loaded.path));
  return loaded;
}

}  // namespace orvanta::dynamicservice
