/*
 * Tests the upload-session request, the checks on the storage target, the streamed upload and its
 * time-out. SourceUploadTest runs against a fake transport that records requests, headers and
 * time-outs without a network. SourceUploadLoopbackTest serves over a local socket, so framing
 * headers such as Transfer-Encoding and Host are the ones the HTTP library really sends. Each test
 * registers replies by method and path with platform.on before calling the function under test,
 * then inspects platform.requests() in the order they were sent.
 */
#include "internal/cli/apps/source_upload.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "internal/support/files.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
using testing::FakeReply;

// A sparse file of the given size: no disk space spent.
std::string sparseFile(const testing::TempDir& dir, const std::string& name, off_t size) {
  std::string path = dir / name;
  // O_TRUNC together with ftruncate lets the same name be reused for a new size on every call, and
  // stat then reports the new st_size.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

TEST(UploadTimeoutForFile, GrowsWithTheFileBetweenTenMinutesAndAnHour) {
  testing::TempDir dir;
  Environment env;
  // Worked by the size rule: 283639808/524288 = 541, plus 60 gives 601 s. 1855979520/524288 =
  // 3540, plus 60 gives exactly 3600 s. One byte less gives 3599 s, and 10 MiB stays at the 600 s
  // floor.
  const std::pair<off_t, Duration> cases[] = {
      {10 * 1024 * 1024, 600s}, {283639807, 600s},   {283639808, 601s},   {1073741824, 2108s},
      {1855979519, 3599s},      {1855979520, 3600s}, {4294967296, 3600s},
  };
  for (const auto& [size, timeout] : cases) {
    EXPECT_EQ(uploadTimeoutForFile(env, sparseFile(dir, "a", size)), timeout) << size;
  }
  // A missing file skips the size term, which leaves only the floor.
  EXPECT_EQ(uploadTimeoutForFile(env, dir / "missing"), 600s);
  // A longer request time-out raises the floor for small files as well.
  env.set("TARVEL_REQUEST_TIMEOUT", "20m");
  EXPECT_EQ(uploadTimeoutForFile(env, dir / "missing"), 1200s);
  EXPECT_EQ(uploadTimeoutForFile(env, sparseFile(dir, "a", 10)), 1200s);
  // Two hours is above the cap, so the result is 3600 s even with no file.
  env.set("TARVEL_REQUEST_TIMEOUT", "2h");
  EXPECT_EQ(uploadTimeoutForFile(env, dir / "missing"), 3600s);
  EXPECT_EQ(uploadTimeoutForFile(env, sparseFile(dir, "a", 10)), 3600s);
}

class SourceUploadTest : public testing::CommandTest {
 protected:
  appdeploy::archiveSummary archive() const {
    // Only the path, the size (1234) and the sha256 reach the session body. The path's base name
    // becomes the filename.
    return {"/tmp/tarvel-source-Ab12cd.tar.gz", 3, 1234, std::string(64, 'f')};
  }
  std::string archiveFile(const std::string& bytes) const {
    // Every call writes to the same path, so the archive contents are whatever the last call
    // wrote.
    std::string path = dir / "tarvel-source-x.tar.gz";
    EXPECT_TRUE(writeFileAtomic(path, bytes, 0600));
    return path;
  }
};

TEST_F(SourceUploadTest, AsksForASessionWithTheArchiveDetails) {
  platform.on("POST", "/v1/app-sources/upload-url",
              FakeReply(200, R"({"success":true,"data":{"source":{"id":"src_1"},)"
                             R"("upload":{"url":"https://storage.test/x","headers":{"a":"b"}}}})"));
  // The name holds < & > to check their JSON escaping. The empty appID is still sent as
  // "app_id":"".
  auto session = createDeploySource(ctx, "shop<&>", "", archive());
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_EQ(session->data.source.id, "src_1");
  EXPECT_EQ(session->data.upload.url, "https://storage.test/x");
  EXPECT_EQ(session->data.upload.headers.at("a"), "b");
  auto sent = platform.requests().at(0);
  EXPECT_EQ(
      sent.body,
      R"({"app_id":"","content_type":"application/gzip","filename":"tarvel-source-Ab12cd.tar.gz",)"
      R"("name":"shop\u003c\u0026\u003e","sha256":")" +
          std::string(64, 'f') + R"(","size_bytes":1234})");
  // These headers come from request, the platform path, and the loopback test checks that the
  // storage upload has none of the credential headers.
  EXPECT_EQ(sent.header("content-type"), "application/json");
  EXPECT_TRUE(sent.hasHeader("idempotency-key"));
  EXPECT_EQ(sent.header("authorization"), "Bearer test-key");
}

TEST_F(SourceUploadTest, RefusedAndIncompleteSessions) {
  // Traced through createDeploySource: the first message is trimmed, a blank message and a missing
  // "success" both give the default, and a blank or missing upload URL fails. Wrong member types,
  // such as a string success or a numeric header value, fail in the decoder first.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"success":false,"error":{"message":"  quota exceeded \n"}})", "quota exceeded"},
      {R"({"success":false,"error":{"message":" "}})", "source upload session failed"},
      {R"({"data":{"upload":{"url":"https://s"}}})", "source upload session failed"},
      {R"({"success":true,"data":{"upload":{"url":"  "}}})",
       "source upload response did not include upload url"},
      {R"({"success":true})", "source upload response did not include upload url"},
      {R"({"success":"yes"})", "json: reply does not have the expected shape"},
      {R"({"success":true,"data":{"upload":{"url":"https://s","headers":{"a":1}}}})",
       "json: reply does not have the expected shape"},
  };
  for (const auto& [reply, error] : cases) {
    platform.on("POST", "/v1/app-sources/upload-url", FakeReply(200, reply));
    auto session = createDeploySource(ctx, "shop", "app_1", archive());
    ASSERT_FALSE(session) << reply;
    EXPECT_EQ(session.error().message(), error);
  }
  // Text that is not JSON fails in the decoder.
  platform.on("POST", "/v1/app-sources/upload-url", FakeReply(200, "not json"));
  EXPECT_FALSE(createDeploySource(ctx, "shop", "", archive()));
  // A non-2xx status from the platform fails inside request, with the reply's trailing newline
  // trimmed.
  platform.on("POST", "/v1/app-sources/upload-url", FakeReply(402, "no credits\n"));
  auto refused = createDeploySource(ctx, "shop", "", archive());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "request failed with status 402: no credits");
}

TEST_F(SourceUploadTest, StreamsTheFileWithTheSessionHeadersAndNoCredentials) {
  platform.on("PUT", "/storage/x?sig=1", FakeReply(200, "<ok/>"));
  std::string bytes(300000, '\0');
  // Seven has no factor in common with 256, so the byte pattern cycles through all 256 values, NUL
  // included, and checks that the body arrives byte for byte.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  // The method " " becomes PUT and the blank x-blank header is dropped. The X-Meta value keeps its
  // spaces, and the fake records header names in lower case.
  deployUploadTarget upload{" ",
                            std::string(testing::FakeTransport::origin) + "/storage/x?sig=1",
                            {{"content-type", "application/gzip"},
                             {"x-amz-acl", "private"},
                             {"x-blank", "   "},
                             {"X-Meta", " kept as is "}}};
  ASSERT_TRUE(uploadArchive(ctx, upload, archiveFile(bytes)));
  auto sent = platform.requests().at(0);
  EXPECT_EQ(sent.method, "PUT");
  EXPECT_EQ(sent.body, bytes);
  EXPECT_EQ(sent.headers, (std::map<std::string, std::string>{{"content-type", "application/gzip"},
                                                              {"x-amz-acl", "private"},
                                                              {"x-meta", " kept as is "}}));
  // 300000 bytes add only 0+60 s, so the 600 s floor applies.
  EXPECT_EQ(platform.timeouts().at(0), 600s);
}

TEST_F(SourceUploadTest, TheSessionMethodIsUsedTrimmed) {
  // Any 2xx status counts as success, 201 included.
  platform.on("POST", "/s", FakeReply(201));
  deployUploadTarget upload{" POST ", std::string(testing::FakeTransport::origin) + "/s", {}};
  ASSERT_TRUE(uploadArchive(ctx, upload, archiveFile("abc")));
  EXPECT_EQ(platform.requests().at(0).method, "POST");
}

TEST_F(SourceUploadTest, StorageRefusalsAndTransportFailures) {
  std::string file = archiveFile("abc");
  std::string url = std::string(testing::FakeTransport::origin) + "/s";
  platform.on("PUT", "/s", FakeReply(403, "denied\n"));
  // The status failure drops the reply's trailing newline from the error text.
  auto refused = uploadArchive(ctx, {"", url, {}}, file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "source upload failed with status 403: denied");

  FakeReply broken;
  broken.transportError = "Timeout was reached";
  platform.on("PUT", "/s", broken);
  // A transport error comes back with the library's own message.
  auto failed = uploadArchive(ctx, {"", url, {}}, file);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Timeout was reached");

  // A missing archive passes the target check, then fails when bodyFromFile opens it.
  auto missing = uploadArchive(ctx, {"", url, {}}, dir / "missing.tar.gz");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message(), ::testing::StartsWith("open "));
}

TEST_F(SourceUploadTest, RefusesSessionsThatWouldReachTheHTTPLibraryUnchecked) {
  const std::string origin = testing::FakeTransport::origin;
  struct Case {
    deployUploadTarget upload;
    const char* error;
  };
  // The errors quote names in canonical form ("bad name" becomes "Bad name"). Methods holding
  // spaces or CR LF are not tokens.
  const Case cases[] = {
      {{"", "ftp://storage.test/x", {}}, "source upload url must use http or https"},
      {{"", "file:///etc/passwd", {}}, "source upload url must use http or https"},
      {{"", " https://storage.test/x", {}}, "source upload url must use http or https"},
      {{"PUT /x HTTP/1.1", origin, {}},
       R"(source upload method "PUT /x HTTP/1.1" is not a valid HTTP method)"},
      {{"PUT\r\nX-Evil: 1", origin, {}},
       R"(source upload method "PUT\r\nX-Evil: 1" is not a valid HTTP method)"},
      {{"", origin, {{"bad name", "v"}}}, R"(source upload header "Bad name" has an invalid name)"},
      {{"", origin, {{"x-a", "v\r\nX-Evil: 1"}}},
       R"(source upload header "X-A" has an invalid value)"},
      {{"", origin, {{"x-a", std::string("v\0w", 3)}}},
       R"(source upload header "X-A" has an invalid value)"},
      // Checked like the others even though the library sets them itself.
      {{"", origin, {{"host", "storage.test\r\nX-Evil: 1"}}},
       R"(source upload header "Host" has an invalid value)"},
      {{"", origin, {{"content-length", std::string("3\0", 2)}}},
       R"(source upload header "Content-Length" has an invalid value)"},
  };
  std::string file = archiveFile("abc");
  for (const Case& c : cases) {
    auto status = uploadArchive(ctx, c.upload, file);
    ASSERT_FALSE(status) << c.error;
    EXPECT_EQ(status.error().message(), c.error);
  }
  // None of the refused targets reached the transport.
  EXPECT_EQ(platform.requestCount(), 0u);
  // A header that is not sent (blank value) is not checked either.
  EXPECT_TRUE(checkUploadTarget({"", "HTTPS://storage.test/x", {{"host", " "}}}));
}

class SourceUploadLoopbackTest : public testing::LoopbackCommandTest {};

TEST_F(SourceUploadLoopbackTest, SendsChunkedWithoutExpectAndBoundsTheReply) {
  platform.on("PUT", "/storage", FakeReply(200, "stored"));
  platform.on("PUT", "/huge", FakeReply(500, std::string(storageReplyMaxBytes + 1, 'x')));
  // One reply is a byte over the kept size and fails, and the other is four times that size and
  // succeeds.
  platform.on("PUT", "/huge-ok", FakeReply(200, std::string(4 * storageReplyMaxBytes, 'y')));
  std::string path = dir / "archive.tar.gz";
  // The body is larger than 2 MiB, so it is streamed in chunks and never given a declared length.
  std::string bytes(2 * 1024 * 1024 + 17, 'z');
  ASSERT_TRUE(writeFileAtomic(path, bytes, 0600));
  deployUploadTarget upload{
      "", platform.baseURL() + "/storage", {{"content-type", "application/gzip"}}};
  ASSERT_TRUE(uploadArchive(ctx, upload, path));
  auto sent = platform.requests().at(0);
  EXPECT_EQ(sent.body, bytes);
  EXPECT_EQ(sent.header("transfer-encoding"), "chunked");
  EXPECT_FALSE(sent.hasHeader("content-length"));
  EXPECT_FALSE(sent.hasHeader("expect"));
  EXPECT_FALSE(sent.hasHeader("authorization"));
  EXPECT_FALSE(sent.hasHeader("idempotency-key"));
  EXPECT_EQ(sent.header("content-type"), "application/gzip");

  // A long reply is cut for the error text, and never turns a stored upload
  // into a failure.
  auto huge = uploadArchive(ctx, {"", platform.baseURL() + "/huge", {}}, path);
  ASSERT_FALSE(huge);
  // The error text holds exactly storageReplyMaxBytes bytes of the 500 reply, and the extra byte
  // is read and dropped.
  EXPECT_EQ(huge.error().message(),
            "source upload failed with status 500: " + std::string(storageReplyMaxBytes, 'x'));
  EXPECT_TRUE(uploadArchive(ctx, {"", platform.baseURL() + "/huge-ok", {}}, path));
}

TEST_F(SourceUploadLoopbackTest, FramingHeadersOfTheSessionComeFromTheURLAndTheBody) {
  platform.on("PUT", "/signed", FakeReply(200));
  std::string path = dir / "archive.tar.gz";
  std::string bytes(70000, 'q');
  ASSERT_TRUE(writeFileAtomic(path, bytes, 0600));
  // The signed headers name another host, a wrong length and identity encoding. All three are
  // replaced by what the library derives, and x-amz-content-sha256 passes through.
  deployUploadTarget upload{"",
                            platform.baseURL() + "/signed",
                            {{"Host", "storage.test"},
                             {"content-length", "12"},
                             {"TRANSFER-ENCODING", "identity"},
                             {"x-amz-content-sha256", "UNSIGNED-PAYLOAD"}}};
  Status sent = uploadArchive(ctx, upload, path);
  ASSERT_TRUE(sent) << sent.error().message();
  ASSERT_EQ(platform.requestCount(), 1u);
  auto request = platform.requests().at(0);
  // Host comes from the URL's address and port, not from the session.
  EXPECT_EQ(request.header("host"), "127.0.0.1:" + std::to_string(platform.port()));
  EXPECT_EQ(request.header("transfer-encoding"), "chunked");
  EXPECT_FALSE(request.hasHeader("content-length"));
  EXPECT_EQ(request.header("x-amz-content-sha256"), "UNSIGNED-PAYLOAD");
  EXPECT_EQ(request.body, bytes);
}

}  // namespace
}  // namespace orvanta::cli
