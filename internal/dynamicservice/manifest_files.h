// Finding, reading and decoding manifest files. Nothing here validates.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "internal/dynamicservice/manifest.h"
#include "internal/support/error.h"
#include "internal/support/heap.h"
#include "internal/support/json_record_scan.h"

namespace orvanta::dynamicservice {

// The largest manifest file read (site manifests too).
inline constexpr std::size_t maxManifestFileBytes = 64u << 20;

// The trimmed path, or for a directory the first of service.yaml,
// service.yml and service.json inside it that exists.
Result<std::string> ResolveManifestPath(std::string_view path);

// JSON when the name, lower-cased, ends in ".json"; YAML otherwise.
Result<Manifest> DecodeManifest(std::string_view bytes, std::string_view name);

// DecodeManifest with each operation handed to `feed` as it is read, not
// kept; the rest of the manifest is returned. The same text, the same
// answer: a decoding error is DecodeManifest's.
Result<ManifestFields> DecodeManifestFeeding(std::string_view bytes, std::string_view name,
                                             const OperationFeed& feed);

struct ManifestFile {
  std::string path;   // the file found (a directory resolved to its manifest)
  std::string bytes;  // exactly as read
};

// ResolveManifestPath and a bounded read of the regular file.
Result<ManifestFile> ReadManifestFile(std::string_view path);

// The file, bytes kept exactly as read for uploading unchanged, decoded.
struct LoadedManifest : ManifestFile {
  Manifest manifest;
};

// ResolveManifestPath, a bounded read of the regular file, DecodeManifest
// by the name the file was found under. Before a file of a megabyte or more
// is decoded, `heap` is asked to reserve eight times its size.
Result<LoadedManifest> LoadManifestFile(std::string_view path, Heap& heap);

// Shared with the site manifest: the path's entry, or an error naming it.
Result<bool> isDirectoryPath(const std::string& path, std::string_view what);

// The first candidate joined to the directory that exists, or empty.
std::string firstExisting(const std::string& directory, std::initializer_list<const char*> names);

// Reads a JSON text into a listed record, which starts as `blank`: null is
// an empty record, any other value that is not an object, or a member of the
// wrong type, fails. The text is read straight into the record; only a text
// the scan cannot decide (a fault, a member given twice) is parsed into a
// tree, which then gives the answer.
template <jsonListedRecord R>
Result<R> decodeJSONRecord(std::string_view bytes, const R& blank = R{}) {
  if (auto scanned = scanWholeRecord<R>(bytes, blank)) return std::move(*scanned);
  auto parsed = parseJSON(bytes);
  if (!parsed) return parsed.error();
  R record = blank;
  if (parsed->is_null()) return record;
  if (!orvanta::readJSON(*parsed, record))
    return Error("json: a member does not have the expected type");
  return record;
}

}  // namespace orvanta::dynamicservice
