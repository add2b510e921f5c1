/*
 * Turns a user-given manifest path into its bytes and a decoded manifest. ResolveManifestPath
 * trims the path and, for a directory, picks the first existing service.yaml, service.yml or
 * service.json. ReadManifestFile does a bounded read of that file, and LoadManifestFile then
 * decodes it by the resolved name. decodeManifestAs is the one place the format is chosen, so
 * DecodeManifest and the feeding variant choose JSON or YAML the same way and differ only in the
 * blank record they start from. Each failure comes back as an Error, wrapped with the step that
 * failed.
 */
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

// One mebibyte (1 << 20 = 1,048,576 bytes); a file of at least this size gets heap space reserved
// before decoding.
constexpr std::size_t largeManifestBytes = std::size_t{1} << 20;

}  // namespace

Result<bool> isDirectoryPath(const std::string& path, std::string_view what) {
  struct stat info {};
  // stat follows symbolic links, so a link to a directory counts as a directory; a missing path is
  // an error here, not false.
  if (::stat(path.c_str(), &info) != 0) {
    return Error("stat " + std::string(what) + ": stat " + path + ": " + std::strerror(errno));
  }
  return S_ISDIR(info.st_mode);
}

std::string firstExisting(const std::string& directory, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const std::string candidate = joinPath(directory, name);
    struct stat info {};
    // Any entry stat can reach counts, whatever its type, and the order of `names` is the order of
    // preference.
    if (::stat(candidate.c_str(), &info) == 0) return candidate;
  }
  return "";
}

Result<std::string> ResolveManifestPath(std::string_view path) {
  const std::string trimmed = trimSpace(path);
  if (trimmed.empty()) return Error("manifest path is required");
  ORV_ASSIGN_OR_RETURN(bool directory, isDirectoryPath(trimmed, "manifest path"));
  // A path that is not a directory is returned trimmed, whatever its name.
  if (!directory) return trimmed;
  std::string found = firstExisting(trimmed, {"service.yaml", "service.yml", "service.json"});
  if (found.empty()) {
    return Error("directory " + trimmed +
                 " does not contain service.yaml, service.yml, or service.json");
  }
  return found;
}

namespace {

template <class M>
Result<M> decodeManifestAs(std::string_view bytes, std::string_view name, const M& blank) {
  // Only the extension decides: "SERVICE.JSON" is JSON, while a .txt or extensionless name is
  // decoded as YAML.
  if (toLowerAscii(name).ends_with(".json")) {
    auto manifest = decodeJSONRecord<M>(bytes, blank);
    if (!manifest) return Error::wrap("decode JSON manifest", manifest.error());
    return manifest;
  }
  auto manifest = decodeYAMLRecord<M>(bytes, blank);
  if (!manifest) return Error::wrap("decode YAML manifest", manifest.error());
  return manifest;
}

}  // namespace

Result<Manifest> DecodeManifest(std::string_view bytes, std::string_view name) {
  return decodeManifestAs(bytes, name, Manifest{});
}

Result<ManifestFields> DecodeManifestFeeding(std::string_view bytes, std::string_view name,
                                             const OperationFeed& feed) {
  ManifestOf<OperationFeed> blank;
  // The blank carries the feed so the decoder can hand operations to it; the decoded record is
  // then returned as its ManifestFields part only.
  blank.operations = feed;
  ORV_ASSIGN_OR_RETURN(auto manifest, decodeManifestAs(bytes, name, blank));
  return static_cast<ManifestFields&&>(std::move(manifest));
}

Result<ManifestFile> ReadManifestFile(std::string_view path) {
  ManifestFile file;
  ORV_ASSIGN_OR_RETURN(file.path, ResolveManifestPath(path));
  auto bytes = readRegularFile(file.path, maxManifestFileBytes);
  if (!bytes) return Error::wrap("read manifest", bytes.error());
  file.bytes = std::move(*bytes);
  return file;
}

Result<LoadedManifest> LoadManifestFile(std::string_view path, Heap& heap) {
  ORV_ASSIGN_OR_RETURN(ManifestFile file, ReadManifestFile(path));
  // A large manifest's records take several times its size in small blocks.
  if (file.bytes.size() >= largeManifestBytes) heap.reserve(8 * file.bytes.size());
  // The whole file moves in, so loaded.path is the resolved name that picks the decoder below.
  LoadedManifest loaded{std::move(file), {}};
  ORV_ASSIGN_OR_RETURN(loaded.manifest, DecodeManifest(loaded.bytes, loaded.path));
  return loaded;
}

}  // namespace orvanta::dynamicservice
