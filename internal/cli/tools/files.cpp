/*
 * Turns a local file into a one-time URL on the platform. filesUpload reads its path and purpose
 * from the words and calls uploadTempFile. uploadTempFile reads the file through readUploadFile,
 * which opens it without blocking, accepts only a regular file and reads at most the size limit.
 * It then wraps the bytes in a multipart body with a random boundary, POSTs it to /v1/files, and
 * decodes the reply envelope into an uploadedTempFile. appendUploadedImageFiles reuses the same
 * path for each "--image-file" of a tool call and merges the resulting URLs into the tool input.
 */
#include "internal/cli/tools/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/tools/tool.h"
#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/text.h"
#include "internal/support/unique_fd.h"

namespace orvanta::cli {
namespace {

// Returned whenever no path can be found in the words.
constexpr const char* uploadUsage =
    "usage: orvanta files upload <path> [--purpose image_input|app_bundle|service_input] [--json]";

// The "error" member of a failed upload reply. Only its message is read.
struct uploadError {
  std::string message;
  static constexpr auto jsonFields() { return std::tuple{field("message", &uploadError::message)}; }
};

// The whole upload reply. success defaults to false, so a reply that lacks "success" counts as a
// failure even if it has data.
struct uploadEnvelope {
  bool success = false;
  uploadedTempFile data;
  uploadError error;
  static constexpr auto jsonFields() {
    using R = uploadEnvelope;
    return std::tuple{field("success", &R::success), field("data", &R::data),
                      field("error", &R::error)};
  }
};

// Shared by the size pre-check and the bounded read, so a file refused at either point reports the
// same message.
Error tooLargeError(std::size_t limit) {
  return Error("file is too large: maximum is " + std::to_string(limit) + " bytes");
}

// The whole regular file at `path`, at most maxCLIUploadBytes. Opening never
// blocks, so a FIFO is refused instead of waited on.
Result<std::string> readUploadFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Error::wrap("open file", systemError("open", path, errno));
  // fstat runs on the descriptor already opened, not on the path, so the file that is checked is
  // the same one that is read.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return Error::wrap("stat file", systemError("stat", path, errno));
  }
  // Directories get their own message. FIFOs and devices such as /dev/null fall to the
  // regular-file check.
  if (S_ISDIR(info.st_mode)) return Error(path + " is a directory");
  if (!S_ISREG(info.st_mode)) return Error(path + " is not a regular file");
  const auto limit = static_cast<std::size_t>(maxCLIUploadBytes);
  // A file of exactly maxCLIUploadBytes passes. The read below still caps the total in case the
  // file grows after this check.
  if (info.st_size > maxCLIUploadBytes) return tooLargeError(limit);
  // The stat size is passed only as a reservation hint.
  return readUploadContent(fd.get(), path, limit, static_cast<std::size_t>(info.st_size));
}

// A name or file name inside a Content-Disposition header.
std::string escapeQuotedParameter(std::string_view text) {
  // Puts a backslash before each backslash or double quote. For example, my "doc" \1.pdf becomes
  // my \"doc\" \\1.pdf. CR and LF are not handled here; buildMultipartUpload refuses them before
  // calling this.
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

const commandGroup& filesGroup() {
  // Built once on first use as a function-local static. The header supplies the help text shown
  // when files gets no words; the only child is upload.
  static const commandGroup group{
      groupHeader(
          {"files"}, "Upload short-lived files for provider tools.", "orvanta files <upload>",
          "tools",
          "Use this for local image inputs, ecosystem service documents/media, or generated app "
          "bundles. Uploaded files expire after 5 minutes and are consumed on first fetch."),
      {
          {"upload", filesUpload,
           [] {
             // Builds the upload child's catalog entry: its tool id, category, flags and examples.
             commandSpec spec = makeCommandSpec(
                 {"files", "upload"},
                 "Upload a temporary local file and return a one-time HTTPS URL.",
                 "orvanta files upload <path> [--purpose image_input|service_input|app_bundle] "
                 "[--json]");
             spec.ToolID = "files.upload";
             spec.Category = "tools";
             spec.Flags = {{"--file", "path", "File path."},
                           {"--purpose", "text",
                            "Upload purpose. Use image_input, service_input, or app_bundle. "
                            "Defaults to image_input."},
                           jsonFlag()};
             spec.Examples = {
                 "orvanta files upload ./input.png --json",
                 "orvanta files upload ./document.pdf --purpose service_input --json",
                 "orvanta files upload ./worker.js --purpose app_bundle --json",
                 "orvanta tool call image.gpt-image-2 --input "
                 R"('{"prompt":"restyle this image","size":"1:1"}' --image-file ./input.png --json)"};
             return spec;
           }},
      }};
  return group;
}

}  // namespace

// Routes the first word to a child of the group. Empty words print the group help, and an
// unmatched word (matching is case-sensitive) returns the group usage error.
Status files(Context& ctx, Args args) { return dispatchGroup(ctx, filesGroup(), args); }

commandSpec filesCommandSpec() { return groupCommandSpec(filesGroup()); }

Status filesUpload(Context& ctx, Args args) {
  // A non-blank --file wins. Otherwise the first word is used as the path, but only if it does not
  // start with "-", so "--json path" yields no path and a usage error.
  std::string path = trimSpace(flagValue(args, "--file"));
  if (path.empty() && !args.empty() && !args[0].starts_with("-")) path = args[0];
  if (path.empty()) return Error(uploadUsage);
  // An absent or empty --purpose falls back to image_input.
  std::string purpose = firstNonEmpty({flagValue(args, "--purpose"), "image_input"});
  ORV_ASSIGN_OR_RETURN(tempFileUpload upload, uploadTempFile(ctx, path, purpose));
  // --json prints the reply body exactly as received, not the decoded record.
  if (hasFlag(args, "--json")) {
    printJSON(ctx.console, upload.raw);
  } else {
    ctx.out(formatUploadedTempFile(upload.file) + "\n");
  }
  return okStatus();
}

Result<tempFileUpload> uploadTempFile(Context& ctx, std::string_view path,
                                      std::string_view purpose) {
  // Trimmed here as well, because appendUploadedImageFiles passes raw flag values.
  std::string trimmed = trimSpace(path);
  if (trimmed.empty()) return Error("file path is required");
  ORV_ASSIGN_OR_RETURN(std::string content, readUploadFile(trimmed));
  // Each upload gets a new boundary, so uploading the same file twice produces different body
  // bytes.
  ORV_ASSIGN_OR_RETURN(std::string boundary, randomMultipartBoundary());
  ORV_ASSIGN_OR_RETURN(
      multipartUpload form,
      buildMultipartUpload(std::move(boundary), purpose, uploadFileName(trimmed), content));
  // Releasing the file bytes before the request keeps only one copy of up to the size limit in
  // memory while the request runs.
  content = std::string();  // the body holds its own copy
  std::string contentType = form.contentType();
  // The exact multipart bytes, boundary included, are the idempotency input.
  const std::string& bytes = form.body;
  ORV_ASSIGN_OR_RETURN(std::string reply, requestMultipart(ctx, "/v1/files", bodyFromBytes(bytes),
                                                           contentType, bytes));
  // Runs only after the request, so an HTTP success whose envelope says "success": false still
  // becomes an error and nothing is printed.
  ORV_ASSIGN_OR_RETURN(uploadedTempFile file, uploadedTempFileFromResponse(reply));
  return tempFileUpload{std::move(reply), std::move(file)};
}

Result<uploadedTempFile> uploadedTempFileFromResponse(std::string_view body) {
  // A decode failure returns before success is inspected. For example, a non-JSON body or a
  // size_bytes sent as a string both fail here.
  ORV_ASSIGN_OR_RETURN(uploadEnvelope envelope, decodeJSONText<uploadEnvelope>(body));
  if (!envelope.success) {
    // The platform's message is returned verbatim, surrounding spaces included.
    if (!envelope.error.message.empty()) return Error(envelope.error.message);
    return Error("file upload failed");
  }
  // A url made only of whitespace counts as missing.
  if (trimSpace(envelope.data.url).empty()) {
    return Error("file upload response did not include a url");
  }
  return std::move(envelope.data);
}

std::string formatUploadedTempFile(const uploadedTempFile& file) {
  // Tests show that empty id, url, purpose and content-type rows are left out. size is written
  // only when positive, expires only when non-empty, and "one time" only when true. The trailing
  // newline is trimmed, so filesUpload adds one back when printing.
  std::string text = "Temporary file uploaded\n";
  writeField(text, "id", file.id);
  writeField(text, "url", file.url);
  writeField(text, "purpose", file.purpose);
  writeField(text, "content type", file.content_type);
  if (file.size_bytes > 0) writeField(text, "size", std::to_string(file.size_bytes) + " bytes");
  if (!file.expires_at.empty()) writeField(text, "expires", file.expires_at);
  if (file.one_time) writeField(text, "one time", "yes");
  text +=
      "\nUse this URL immediately in a tool input, such as image urls, ecosystem service "
      "file_url/media_url, or apps.create deployment.source.external_bundle_ref. It expires in 5 "
      "minutes and is consumed on first fetch.\n";
  return trimTrailingNewlines(text);
}

Status appendUploadedImageFiles(Context& ctx, Args flags, JSON& input) {
  // The URLs already present are read before any upload. A malformed urls member therefore fails
  // before anything is sent. All changes to input are written only after every upload has
  // succeeded.
  std::vector<std::string> paths = flagValues(flags, "--image-file");
  if (paths.empty()) return okStatus();
  ORV_ASSIGN_OR_RETURN(std::vector<std::string> urls, mediaURLsFromInput(input));
  for (const std::string& path : paths) {
    ORV_ASSIGN_OR_RETURN(tempFileUpload upload, uploadTempFile(ctx, path, "image_input"));
    urls.push_back(std::move(upload.file.url));
  }
  // A non-object input is replaced by a new object holding only the merged urls.
  if (!input.is_object()) input = JSON::object();
  JSON list = JSON::array();
  for (std::string& url : urls) list.push_back(std::move(url));
  input["urls"] = std::move(list);
  input.erase("image_urls");
  return okStatus();
}

Result<std::vector<std::string>> mediaURLsFromInput(const JSON& input) {
  // "urls" is checked before "image_urls", and the first member present decides, even if its value
  // then fails to convert.
  if (!input.is_object()) return std::vector<std::string>{};
  for (const char* member : {"urls", "image_urls"}) {
    auto found = input.find(member);
    if (found != input.end()) return stringSliceFromAny(*found);
  }
  return std::vector<std::string>{};
}

Result<multipartUpload> buildMultipartUpload(std::string boundary, std::string_view purpose,
                                             std::string_view fileName, std::string_view content) {
  // Either CR or LF alone is enough to refuse the name.
  if (fileName.find_first_of("\r\n") != std::string_view::npos) {
    return Error("file name " + quote(fileName) +
                 " contains a line break, which a multipart header cannot carry; rename the file");
  }
  multipartUpload form{std::move(boundary), {}};
  std::string& body = form.body;
  // 512 bytes of headroom for the delimiters and part headers.
  body.reserve(content.size() + 512);
  const std::string delimiter = "--" + form.boundary + "\r\n";
  // A purpose that is all whitespace leaves out the field. A non-blank purpose is written as
  // given, untrimmed.
  if (!trimSpace(purpose).empty()) {
    body += delimiter;
    body += "Content-Disposition: form-data; name=\"purpose\"\r\n\r\n";
    body += purpose;
    body += "\r\n";
  }
  body += delimiter;
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
          escapeQuotedParameter(fileName) + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += content;
  // The CRLF ends the file content, and the trailing "--" marks the final boundary.
  body += "\r\n--" + form.boundary + "--\r\n";
  return form;
}

Result<std::string> readUploadContent(int fd, const std::string& path, std::size_t limit,
                                      std::size_t expectedSize) {
  std::string content;
  // Capping the reservation at the limit keeps a wrong size hint from reserving more than could
  // ever be kept.
  content.reserve(std::min(expectedSize, limit));
  char buffer[65536];
  // want never lets the total pass limit + 1. For example, with limit 4 and a 10-byte pipe, the
  // first read asks for 5 bytes, the size becomes 5 > 4, and the loop ends with tooLargeError,
  // leaving 5 bytes unread.
  while (content.size() <= limit) {
    std::size_t want = std::min(sizeof buffer, limit + 1 - content.size());
    ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      // EAGAIN can occur because the descriptor was opened with O_NONBLOCK. Both it and EINTR are
      // retried.
      if (errno == EINTR || errno == EAGAIN) continue;
      return Error::wrap("read file", systemError("read", path, errno));
    }
    // End of file: everything read fits within the limit.
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return tooLargeError(limit);
}

Result<std::string> randomMultipartBoundary() {
  // 30 random bytes become 60 hex digits.
  auto bytes = randomBytes(30);
  if (!bytes) return Error::wrap("multipart boundary", bytes.error());
  return hexLower(*bytes);
}

std::string uploadFileName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace orvanta::cli
