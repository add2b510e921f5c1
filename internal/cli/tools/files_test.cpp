/*
 * Tests temporary file upload at three levels: the pure helpers (multipart body, boundary, file
 * name, reply decoding and formatting), the bounded read on raw pipes, and the files command
 * against the fake platform. The command tests write real files in the fixture directory,
 * including sparse files for the size limit and a FIFO. Because boundaries are random, expected
 * bodies are rebuilt from the boundary each request declared.
 */
#include "internal/cli/tools/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "internal/support/crypto.h"
#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using testing::FakeReply;

// A full success record. okText is exactly what the text mode prints for it, including the final
// newline that filesUpload adds.
const char* okReply =
    R"({"success":true,"data":{"id":"file_1","url":"https://files.test/1","purpose":"image_input",)"
    R"("content_type":"image/png","size_bytes":3,"expires_at":"2026-03-01T10:00:00Z",)"
    R"("ttl_seconds":300,"one_time":true}})";
const char* okText =
    "Temporary file uploaded\n"
    "  id: file_1\n"
    "  url: https://files.test/1\n"
    "  purpose: image_input\n"
    "  content type: image/png\n"
    "  size: 3 bytes\n"
    "  expires: 2026-03-01T10:00:00Z\n"
    "  one time: yes\n"
    "\n"
    "Use this URL immediately in a tool input, such as image urls, ecosystem service "
    "file_url/media_url, or apps.create deployment.source.external_bundle_ref. It expires in 5 "
    "minutes and is consumed on first fetch.\n";

// Adds helpers to CommandTest for files in its temporary dir and for the fake /v1/files route.
class FilesTest : public testing::CommandTest {
 protected:
  // Every upload POST then gets okReply.
  void acceptUploads() { platform.on("POST", "/v1/files", FakeReply(200, okReply)); }

  std::string writeFile(const std::string& name, const std::string& content) const {
    std::string path = dir / name;
    // Opened in binary mode so the content is written byte for byte.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A file of `size` zero bytes that takes no disk space.
  std::string sparseFile(const std::string& name, off_t size) const {
    std::string path = dir / name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    // Extending with ftruncate sets the size without writing any data.
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return path;
  }
  // The boundary the request declared.
  std::string boundaryOf(const testing::RecordedRequest& request) const {
    const std::string prefix = "multipart/form-data; boundary=";
    std::string type = request.header("content-type");
    EXPECT_TRUE(type.starts_with(prefix)) << type;
    return type.substr(prefix.size());
  }
};

// A fixed boundary makes the bytes predictable. Quotes and backslashes in the name are escaped,
// and content containing CRLF is copied unchanged.
TEST(MultipartTest, BodyBytesWithAnInjectedBoundary) {
  auto form = buildMultipartUpload("B0UND", "service_input", "my \"doc\" \\1.pdf", "%PDF\r\n");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->contentType(), "multipart/form-data; boundary=B0UND");
  EXPECT_EQ(
      form->body,
      "--B0UND\r\n"
      "Content-Disposition: form-data; name=\"purpose\"\r\n"
      "\r\n"
      "service_input\r\n"
      "--B0UND\r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"my \\\"doc\\\" \\\\1.pdf\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n"
      "%PDF\r\n"
      "\r\n"
      "--B0UND--\r\n");
}

// A whitespace-only purpose drops the field. With empty content, the part header's blank line is
// followed directly by the closing CRLF.
TEST(MultipartTest, BlankPurposeSendsNoPurposeField) {
  auto form = buildMultipartUpload("b", " \t", "a.png", "");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->body,
            "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n\r\n--b--\r\n");
}

// CR alone, LF alone and both together are each refused.
TEST(MultipartTest, FileNamesWithLineBreaksAreRefused) {
  for (const char* name : {"a\r.png", "a\n.png", "\r\n"}) {
    auto form = buildMultipartUpload("b", "image_input", name, "x");
    ASSERT_FALSE(form) << name;
    EXPECT_TRUE(form.error().message().starts_with("file name \"")) << form.error().message();
    EXPECT_NE(form.error().message().find("line break"), std::string::npos);
  }
}

TEST(MultipartTest, RandomBoundariesAreSixtyHexDigits) {
  auto first = randomMultipartBoundary();
  auto second = randomMultipartBoundary();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 60u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two draws of 30 random bytes are not expected to collide.
  EXPECT_NE(*first, *second);
}

// Covers a bare name, nested directories, trailing slash, root, empty path and a backslash, which
// is not treated as a separator.
TEST(MultipartTest, UploadFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "a.png"}, {"./dir/b.png", "b.png"},     {"/x/y/", "y"}, {"/", "/"},
      {"", "."},          {"dir\\c.png", "dir\\c.png"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(uploadFileName(path), name) << path;
}

TEST_F(FilesTest, UploadSendsTheMultipartBodyWithItsOwnIdempotencyInput) {
  acceptUploads();
  const std::string path = writeFile("in put.png", "PNG");
  // The path is padded with spaces to show it is trimmed before opening.
  ASSERT_TRUE(files(ctx, Words{"upload", " " + path + " ", "--purpose", "app_bundle"}));
  EXPECT_EQ(out(), okText);
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& sent = requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/v1/files");
  EXPECT_EQ(sent.header("authorization"), "Bearer test-key");
  // The boundary is random, so the expected body is rebuilt from the one the request declared.
  const std::string boundary = boundaryOf(sent);
  EXPECT_EQ(boundary.size(), 60u);
  auto expected = buildMultipartUpload(boundary, "app_bundle", "in put.png", "PNG");
  ASSERT_TRUE(expected);
  EXPECT_EQ(sent.body, expected->body);
  // The key's digest part covers the path and the exact multipart bytes.
  std::string digest = hexLower(sha256("/v1/files|" + sent.body).substr(0, 8));
  EXPECT_TRUE(sent.header("idempotency-key").ends_with("_" + digest))
      << sent.header("idempotency-key");
}

// One file exactly at the limit and one a single byte over. The oversized one is tried first and
// must fail before any request is sent.
TEST_F(FilesTest, SizeBoundary) {
  acceptUploads();
  const std::string largest = sparseFile("largest.bin", 20971520);
  const std::string tooLarge = sparseFile("too-large.bin", 20971521);
  Status status = files(ctx, Words{"upload", tooLarge});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "file is too large: maximum is 20971520 bytes");
  EXPECT_EQ(platform.requestCount(), 0u);

  // --json keeps the output to the raw reply.
  ASSERT_TRUE(files(ctx, Words{"upload", largest, "--json"}));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  auto expected = buildMultipartUpload(boundaryOf(requests[0]), "image_input", "largest.bin",
                                       std::string(20971520, '\0'));
  ASSERT_TRUE(expected);
  // Compared with == so that a failure does not print two bodies of over 20971520 bytes.
  EXPECT_TRUE(requests[0].body == expected->body);
}

// The FIFO has no writer, so the non-blocking open is what keeps this test from hanging. A missing
// file reports the wrapped open error with the system message.
TEST_F(FilesTest, OnlyRegularFilesAreRead) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir / "missing.png";
  const std::pair<std::string, std::string> cases[] = {
      {fifo, fifo + " is not a regular file"},
      {"/dev/null", "/dev/null is not a regular file"},
      {dir.path(), dir.path() + " is a directory"},
      {missing, "open file: open " + missing + ": No such file or directory"},
  };
  for (const auto& [path, error] : cases) {
    Status status = files(ctx, Words{"upload", "--file", path});
    ASSERT_FALSE(status) << path;
    EXPECT_EQ(status.error().message(), error);
  }
  EXPECT_EQ(platform.requestCount(), 0u);
}

// The error quotes the name with the line break escaped, and nothing is sent.
TEST_F(FilesTest, AFileNameWithALineBreakIsRefusedUnsent) {
  const std::string path = writeFile("bad\nname.png", "A");
  Status status = files(ctx, Words{"upload", path});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "file name \"bad\\nname.png\" contains a line break, which a multipart header cannot "
            "carry; rename the file");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// 10 bytes are written with limit 4. Reading stops after 4 + 1, so 5 bytes remain in the pipe.
TEST(UploadContentTest, ReadsAtMostOneBytePastTheLimit) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(::write(pipe[1], "0123456789", 10), 10);
  ::close(pipe[1]);
  auto content = readUploadContent(pipe[0], "pipe", 4);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "file is too large: maximum is 4 bytes");
  char rest[16];
  EXPECT_EQ(::read(pipe[0], rest, sizeof rest), 5);  // 10 written, 4 + 1 read
  ::close(pipe[0]);
}

// Content of exactly the limit is returned whole.
TEST(UploadContentTest, ContentUpToTheLimitIsKept) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ASSERT_EQ(::write(pipe[1], "0123", 4), 4);
  ::close(pipe[1]);
  auto content = readUploadContent(pipe[0], "pipe", 4);
  ::close(pipe[0]);
  ASSERT_TRUE(content);
  EXPECT_EQ(*content, "0123");
}

// An empty purpose marks a case that must fail with the usage error. "--json path" fails because
// the first word is a flag. A bare --purpose falls back to image_input, and " other words "
// arrives trimmed.
TEST_F(FilesTest, WordsPathsAndPurposes) {
  acceptUploads();
  const std::string path = writeFile("a.png", "A");
  struct Case {
    Words words;
    std::string purpose;  // empty: usage error
    bool json;
  };
  const Case cases[] = {
      {{path, "--json"}, "image_input", true},
      {{"--file", path, "--json"}, "image_input", true},
      {{"--file=" + path}, "image_input", false},
      {{path, "--purpose"}, "image_input", false},
      {{path, "--purpose=app_bundle"}, "app_bundle", false},
      {{path, "--purpose", " other words "}, "other words", false},
      {{"--json", path}, "", false},
      {{}, "", false},
      {{"--file", " ", "-x"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    platform.clearRequests();
    // The console is reset so that out() shows only this case's output.
    console = CapturedConsole();
    Status status = filesUpload(ctx, c.words);
    if (c.purpose.empty()) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(),
                "usage: orvanta files upload <path> [--purpose image_input|app_bundle|"
                "service_input] [--json]");
      EXPECT_EQ(platform.requestCount(), 0u);
      continue;
    }
    ASSERT_TRUE(status) << status.error().message();
    ASSERT_EQ(platform.requestCount(), 1u);
    const auto request = platform.requests()[0];
    auto expected = buildMultipartUpload(boundaryOf(request), c.purpose, "a.png", "A");
    EXPECT_EQ(request.body, expected->body);
    EXPECT_EQ(out(), c.json ? std::string(okReply) + "\n" : okText);
  }
}

// No words prints the group help. "Upload" does not match, because child names are case-sensitive.
TEST_F(FilesTest, GroupWords) {
  ASSERT_TRUE(files(ctx, Words{}));
  EXPECT_TRUE(out().starts_with("orvanta files\nUpload short-lived files for provider tools.\n"));
  Status status = files(ctx, Words{"Upload"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "usage: orvanta files <upload>");
}

// A 200 reply whose envelope says success false is an error, and even --json prints nothing.
TEST_F(FilesTest, FailedRepliesPrintNothing) {
  const std::string path = writeFile("a.png", "A");
  platform.on("POST", "/v1/files",
              FakeReply(200, R"({"success":false,"error":{"message":"nope"}})"));
  Status status = files(ctx, Words{"upload", path, "--json"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "nope");
  EXPECT_EQ(out(), "");
}

// A blank or missing url, a verbatim or empty error message, and a missing success flag each fail
// with the shown message. The final case shows that uppercase keys are accepted and unknown
// members are ignored.
TEST(UploadReplyTest, SuccessDecides) {
  const std::pair<const char*, const char*> failures[] = {
      {R"({"success":true,"data":{"url":"  "}})", "file upload response did not include a url"},
      {R"({"success":true})", "file upload response did not include a url"},
      {R"({"success":false,"error":{"message":" Quota exceeded. "}})", " Quota exceeded. "},
      {R"({"success":false,"error":{"message":""}})", "file upload failed"},
      {R"({"data":{"url":"https://x"}})", "file upload failed"},
  };
  for (const auto& [body, error] : failures) {
    auto file = uploadedTempFileFromResponse(body);
    ASSERT_FALSE(file) << body;
    EXPECT_EQ(file.error().message(), error);
  }
  EXPECT_FALSE(uploadedTempFileFromResponse("not json"));
  EXPECT_FALSE(
      uploadedTempFileFromResponse(R"({"success":true,"data":{"url":"u","size_bytes":"3"}})"));
  auto file =
      uploadedTempFileFromResponse(R"({"SUCCESS":true,"data":{"URL":"https://x"},"extra":1})");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->url, "https://x");
}

// A record with only a url yields a single row and no trailing newline.
TEST(UploadReplyTest, FormatLeavesOutEmptyRows) {
  uploadedTempFile file;
  file.url = "https://x";
  EXPECT_EQ(formatUploadedTempFile(file),
            "Temporary file uploaded\n  url: https://x\n\nUse this URL immediately in a tool "
            "input, such as image urls, ecosystem service file_url/media_url, or apps.create "
            "deployment.source.external_bundle_ref. It expires in 5 minutes and is consumed on "
            "first fetch.");
}

}  // namespace
}  // namespace orvanta::cli
