// Temporary file upload: a local file becomes a short-lived, single-use
// HTTPS URL on the platform, for provider tools that take media and
// documents only as URLs (`files upload`, and "--image-file" of tool calls).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

// The largest file accepted: exactly this size is sent, one byte more is refused.
inline constexpr std::int64_t maxCLIUploadBytes = 20971520;

// The platform's record of one uploaded file.
struct uploadedTempFile {
  std::string id;
  std::string url;  // the one-time URL
  std::string filename;
  std::string purpose;
  std::string content_type;
  std::int64_t size_bytes = 0;
  std::string expires_at;
  std::int64_t ttl_seconds = 0;
  bool one_time = false;

  static constexpr auto jsonFields() {
    using R = uploadedTempFile;
    return std::tuple{field("id", &R::id),
                      field("url", &R::url),
                      field("filename", &R::filename),
                      field("purpose", &R::purpose),
                      field("content_type", &R::content_type),
                      field("size_bytes", &R::size_bytes),
                      field("expires_at", &R::expires_at),
                      field("ttl_seconds", &R::ttl_seconds),
                      field("one_time", &R::one_time)};
  }
};

Status files(Context& ctx, Args args);
commandSpec filesCommandSpec();
Status filesUpload(Context& ctx, Args args);

struct tempFileUpload {
  std::string raw;  // the reply body
  uploadedTempFile file;
};
Result<tempFileUpload> uploadTempFile(Context& ctx, std::string_view path,
                                      std::string_view purpose);
Result<uploadedTempFile> uploadedTempFileFromResponse(std::string_view body);
std::string formatUploadedTempFile(const uploadedTempFile& file);

// Uploads every "--image-file" path in order and appends the URLs to the
// input's "urls" (after the URLs already in "urls" or "image_urls"; the
// "image_urls" member is removed). Without "--image-file" the input stays
// untouched; after a failed upload too.
Status appendUploadedImageFiles(Context& ctx, Args flags, JSON& input);
Result<std::vector<std::string>> mediaURLsFromInput(const JSON& input);

// The rest of an open file, reading at most `limit` + 1 bytes: more than
// `limit` is refused as too large, so a file that grows after its size was
// checked never holds more than the limit in memory.
// Read failures name `path`.
Result<std::string> readUploadContent(int fd, const std::string& path, std::size_t limit,
                                      std::size_t expectedSize = 0);

// The multipart/form-data body of an upload: the "purpose" field when the
// purpose is not blank, then the file part, then the closing boundary.
struct multipartUpload {
  std::string boundary;
  std::string body;
  std::string contentType() const { return "multipart/form-data; boundary=" + boundary; }
};
// A file name holding CR or LF is refused: it would break the part header.
Result<multipartUpload> buildMultipartUpload(std::string boundary, std::string_view purpose,
                                             std::string_view fileName, std::string_view content);
// 60 lower-case hex digits from the cryptographic random source.
Result<std::string> randomMultipartBoundary();
// The last element of a path ("." for an empty one, "/" for slashes only).
std::string uploadFileName(std::string_view path);

}  // namespace orvanta::cli
