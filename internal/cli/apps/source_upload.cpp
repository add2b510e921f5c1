/*
 * Builds the upload-session request for a source archive, asks the platform for a session through
 * request, checks the storage target that the session names and streams the archive file to that
 * target. createDeploySource turns the platform reply into a deployUploadResponse or an error, and
 * its data.upload is what uploadArchive takes. uploadArchive checks the target first, then opens
 * the file, then sends through newExchange rather than request, so the platform's authorization
 * and idempotency headers are not added. The header helpers share one rule: a header is checked or
 * sent only when its trimmed value is non-empty.
 */
#include "internal/cli/apps/source_upload.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "internal/cli/frame/client.h"
#include "internal/support/http.h"
#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

// Assumed upload rate for the time-out, at one second per 524288 bytes, so a 1073741824-byte file
// adds 2048 seconds.
constexpr std::int64_t kUploadBytesPerSecond = 524288;

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  // With no slash the whole path is the name, and a path ending in a slash yields an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalFoldAscii(text.substr(0, prefix.size()), prefix);
}

std::string uploadMethod(const deployUploadTarget& upload) {
  // A method of only spaces counts as empty, so " " becomes PUT and " POST " becomes POST.
  std::string method = trimSpace(upload.method);
  return method.empty() ? "PUT" : method;
}

// The session's headers with a value: non-blank values, canonical names.
std::vector<std::pair<std::string, std::string>> sessionHeaders(const deployUploadTarget& upload) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : upload.headers) {
    // Blank values are dropped here, so those headers are neither checked nor sent. Names are
    // canonicalised, for example "x-a" becomes "X-A", and that is the form error messages quote.
    if (!trimSpace(value).empty()) headers.emplace_back(canonicalHeaderName(name), value);
  }
  return headers;
}

// The session's headers that are sent. Storage services that sign their
// requests may list Host or the length among them; the HTTP library sets
// those from the URL and the streamed body instead.
std::vector<std::pair<std::string, std::string>> uploadHeaders(const deployUploadTarget& upload) {
  std::vector<std::pair<std::string, std::string>> headers = sessionHeaders(upload);
  // The framing headers are removed only after checkUploadTarget has already validated them, so a
  // Host value holding CR or LF still fails the upload.
  std::erase_if(headers, [](const auto& header) { return isMessageFramingHeader(header.first); });
  return headers;
}

Status checkUploadHeader(const std::string& name, const std::string& value) {
  if (!isHTTPToken(name))
    return Error("source upload header " + quote(name) + " has an invalid name");
  // The explicit length of 3 keeps the NUL in the set. A plain "\r\n\0" literal would stop at the
  // NUL and check only CR and LF.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return Error("source upload header " + quote(name) + " has an invalid value");
  }
  return okStatus();
}

}  // namespace

Result<std::string> deployUploadSessionBody(std::string_view name, std::string_view appID,
                                            const appdeploy::archiveSummary& archive) {
  JSONWriter w;
  w.beginObject();
  w.member("app_id", appID);
  w.member("content_type", "application/gzip");
  // Only the base name is sent, so "/tmp/tarvel-source-Ab12cd.tar.gz" gives
  // "tarvel-source-Ab12cd.tar.gz".
  w.member("filename", baseName(archive.Path));
  w.member("name", name);
  w.member("sha256", archive.Sha256);
  w.memberInteger("size_bytes", archive.SizeBytes);
  w.endObject();
  return w.finish();
}

Result<deployUploadResponse> createDeploySource(Context& ctx, std::string_view name,
                                                std::string_view appID,
                                                const appdeploy::archiveSummary& archive) {
  ORV_ASSIGN_OR_RETURN(std::string body, deployUploadSessionBody(name, appID, archive));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", "/v1/app-sources/upload-url", std::move(body)));
  // A reply whose members have the wrong types fails here with the decoder's error, before success
  // is looked at.
  ORV_ASSIGN_OR_RETURN(auto session, decodeJSONText<deployUploadResponse>(reply));
  // A reply without "success" decodes with the default false and fails here. It gets the default
  // message when its error text is blank.
  if (!session.success) {
    std::string message = trimSpace(session.error.message);
    return Error(message.empty() ? "source upload session failed" : message);
  }
  // A URL of only spaces counts as missing.
  if (trimSpace(session.data.upload.url).empty()) {
    return Error("source upload response did not include upload url");
  }
  return session;
}

Status checkUploadTarget(const deployUploadTarget& upload) {
  // The URL is checked untrimmed, so a leading space gets it refused.
  if (!startsWithFold(upload.url, "http://") && !startsWithFold(upload.url, "https://")) {
    return Error("source upload url must use http or https");
  }
  std::string method = uploadMethod(upload);
  if (!isHTTPToken(method)) {
    return Error("source upload method " + quote(method) + " is not a valid HTTP method");
  }
  // Only headers that would be sent are checked, and that includes Host, Content-Length and
  // Transfer-Encoding before uploadHeaders drops them.
  for (const auto& [name, value] : sessionHeaders(upload)) ORV_TRY(checkUploadHeader(name, value));
  return okStatus();
}

Status uploadArchive(Context& ctx, const deployUploadTarget& upload,
                     const std::string& archivePath) {
  // The check runs before the file is opened, so a bad target fails with no file opened and no
  // request made.
  ORV_TRY(checkUploadTarget(upload));
  ORV_ASSIGN_OR_RETURN(BodyReader body, bodyFromFile(archivePath));
  // Replies longer than storageReplyMaxBytes are cut rather than failing. The cancellation ties
  // the upload to the command's interrupts.
  ExchangeBasis basis{.environment = ctx.env,
                      .cancellation = ctx.interrupts.cancellation(),
                      .maxReplyBytes = storageReplyMaxBytes,
                      .cutLongReply = true,
                      .statusFailure = "source upload failed with status"};
  ORV_ASSIGN_OR_RETURN(HTTPExchange exchange,
                       newExchange(uploadMethod(upload), upload.url, std::move(basis)));
  exchange.headers = uploadHeaders(upload);
  exchange.body = std::move(body);
  exchange.timeout = uploadTimeoutForFile(ctx.env, archivePath);
  ORV_TRY(sendExchange(ctx.transport, exchange));
  return okStatus();
}

Duration uploadTimeoutForFile(const Environment& env, const std::string& path) {
  // The floor is the larger of the configured request time-out and ten minutes, so a "20m" setting
  // gives 1200 s.
  Duration timeout = std::max<Duration>(requestTimeout(env), 600s);
  struct stat info {};
  // When stat fails, for example on a missing file, only the floor applies.
  if (::stat(path.c_str(), &info) == 0) {
    // The division rounds down: 283639807 bytes gives 540+60 = 600 s, and one more byte gives 601
    // s.
    Duration bySize = std::chrono::seconds(info.st_size / kUploadBytesPerSecond + 60);
    timeout = std::max(timeout, bySize);
  }
  // The one-hour cap applies to every case. A "2h" setting gives 3600 s, and so do 4294967296
  // bytes, which give 8252 s by size.
  return std::min<Duration>(timeout, 3600s);
}

}  // namespace orvanta::cli
