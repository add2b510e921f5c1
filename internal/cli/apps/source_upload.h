// The platform's upload session for a source archive and the storage upload
// of the archive to the URL the session names. The storage URL is outside the
// platform API: the archive goes there streamed from its file, with the
// session's method and headers and without the platform's credentials.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/appdeploy/source_archive.h"
#include "internal/cli/frame/context.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

// The largest part of a storage reply kept (its text goes into the error of a
// refused upload); the rest is read and dropped, so a long reply to an upload
// that succeeded is still a success.
inline constexpr std::size_t storageReplyMaxBytes = 1024 * 1024;

struct deployUploadTarget {
  std::string method;  // empty: PUT
  std::string url;
  std::map<std::string, std::string> headers;

  static constexpr auto jsonFields() {
    using R = deployUploadTarget;
    return std::tuple{field("method", &R::method), field("url", &R::url),
                      field("headers", &R::headers)};
  }
};

struct deployUploadSource {
  std::string id;
  static constexpr auto jsonFields() { return std::tuple{field("id", &deployUploadSource::id)}; }
};

struct deployUploadData {
  deployUploadSource source;
  deployUploadTarget upload;
  static constexpr auto jsonFields() {
    return std::tuple{field("source", &deployUploadData::source),
                      field("upload", &deployUploadData::upload)};
  }
};

struct deployUploadError {
  std::string message;
  static constexpr auto jsonFields() {
    return std::tuple{field("message", &deployUploadError::message)};
  }
};

// The reply of POST /v1/app-sources/upload-url.
struct deployUploadResponse {
  bool success = false;
  deployUploadData data;
  deployUploadError error;

  static constexpr auto jsonFields() {
    using R = deployUploadResponse;
    return std::tuple{field("success", &R::success), field("data", &R::data),
                      field("error", &R::error)};
  }
};

// The request body of the upload session (members in name order).
Result<std::string> deployUploadSessionBody(std::string_view name, std::string_view appID,
                                            const appdeploy::archiveSummary& archive);

// Asks the platform for an upload session for the archive. A refused
// session fails with the platform's message (else "source upload session
// failed"); one without an upload URL with "source upload response did not
// include upload url".
Result<deployUploadResponse> createDeploySource(Context& ctx, std::string_view name,
                                                std::string_view appID,
                                                const appdeploy::archiveSummary& archive);

// Refuses an upload target that would reach the HTTP library unchecked: a
// URL that is not http or https, a method that is not a plain token, and a
// header with a value whose name is not a token or whose value holds CR, LF
// or NUL (Host, Content-Length and Transfer-Encoding included, though those
// are never sent as the session gives them).
Status checkUploadTarget(const deployUploadTarget& upload);

// Sends the archive file to the storage URL, streamed without a declared
// length, with the session's headers but Host, Content-Length and
// Transfer-Encoding (set from the URL and the body), under
// uploadTimeoutForFile; a status outside 200-299 fails with
// "source upload failed with status %d: %s".
Status uploadArchive(Context& ctx, const deployUploadTarget& upload,
                     const std::string& archivePath);

// The larger of the request time-out, 600 seconds and one second per 524288
// bytes of the file plus 60 seconds, at most one hour.
Duration uploadTimeoutForFile(const Environment& env, const std::string& path);

}  // namespace orvanta::cli
