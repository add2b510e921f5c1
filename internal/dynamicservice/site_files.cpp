/*
 * Reads site manifests from disk. A directory argument is searched for a manifest file, the bytes
 * are read with a size cap, and they are decoded as YAML or JSON according to the file name; a
 * SHA-256 hex digest of the bytes is also offered.
 */
#include "internal/dynamicservice/manifest_files.h"
#include "internal/dynamicservice/site.h"
#include "internal/dynamicservice/yaml_record.h"
#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {

Result<std::string> encodeSiteManifest(const SiteManifest& site, JSONWriter::Style style) {
  return encodeJSON(site, style);
}

Result<std::string> ResolveSiteManifestPath(std::string_view path) {
  const std::string trimmed = trimSpace(path);
  if (trimmed.empty()) return Error("site manifest path is required");
  ORV_ASSIGN_OR_RETURN(bool directory, isDirectoryPath(trimmed, "site manifest path"));
  if (!directory) return trimmed;
  // Candidates are tried in this order, so .well-known/kelbrin.json wins over kelbrin.json, which
  // wins over both YAML names.
  std::string found = firstExisting(
      trimmed, {".well-known/kelbrin.json", "kelbrin.json", "kelbrin.yaml", "kelbrin.yml"});
  if (found.empty()) {
    return Error("directory " + trimmed +
                 " does not contain .well-known/kelbrin.json or kelbrin.yaml");
  }
  return found;
}

Result<SiteManifest> DecodeSiteManifest(std::string_view bytes, std::string_view name) {
  const std::string lower = toLowerAscii(name);
  // The extension is tested on the lower-cased name, so Site.YML decodes as YAML; any other name,
  // site.txt included, goes to JSON.
  if (lower.ends_with(".yaml") || lower.ends_with(".yml")) {
    auto site = decodeYAMLRecord<SiteManifest>(bytes);
    if (!site) return Error::wrap("decode YAML site manifest", site.error());
    return site;
  }
  auto site = decodeJSONRecord<SiteManifest>(bytes);
  if (!site) return Error::wrap("decode JSON site manifest", site.error());
  return site;
}

Result<LoadedSiteManifest> LoadSiteManifestFile(std::string_view path) {
  LoadedSiteManifest loaded;
  ORV_ASSIGN_OR_RETURN(loaded.path, ResolveSiteManifestPath(path));
  auto bytes = readRegularFile(loaded.path, maxManifestFileBytes);
  if (!bytes) return Error::wrap("read site manifest", bytes.error());
  loaded.bytes = std::move(*bytes);
  // The resolved path, not the argument, picks the format, so a directory holding only kelbrin.yml
  // decodes as YAML.
  ORV_ASSIGN_OR_RETURN(loaded.manifest, DecodeSiteManifest(loaded.bytes, loaded.path));
  return loaded;
}

std::string SiteManifestSHA256(std::string_view bytes) { return sha256Hex(bytes); }

}  // namespace orvanta::dynamicservice
