/*
 * Answers HTTP exchanges from a ReplyTable without any network. send() first checks for
 * cancellation, then logs the URL, time-out and reply limit under the mutex, reads the body to its
 * end, and records the request with lower-cased header names. It looks up a reply only for the
 * expected origin and then applies a scripted transport error or the reply size limit. The
 * destructor turns every reply that was set up but never taken into a failure of the running test.
 */
#include "internal/testsupport/fake_transport.h"

#include <gtest/gtest.h>

#include <cctype>

#include "internal/support/cancellation.h"
#include "internal/support/text.h"

namespace orvanta::testing {
namespace {

// The raw target: everything after "scheme://host[:port]".
std::string targetOf(const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? "/" : url.substr(path);
}

// When there is no path, substr(0, npos) keeps the whole URL.
std::string originOf(const std::string& url) {
  std::size_t scheme = url.find("://");
  std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return url.substr(0, path);
}

// An absent body gives "". Reads run in 16 KiB chunks until read() returns 0, and a read error is
// passed back at once.
Result<std::string> drain(const std::optional<BodyReader>& body) {
  std::string bytes;
  if (!body) return bytes;
  char buffer[16384];
  for (;;) {
    auto got = body->read(buffer, sizeof buffer);
    if (!got) return got.error();
    if (*got == 0) return bytes;
    bytes.append(buffer, *got);
  }
}

}  // namespace

FakeTransport::~FakeTransport() {
  for (const std::string& unused : table_.unusedReplies()) {
    ADD_FAILURE() << "a reply was set up that no request took: " << unused;
  }
}

Result<HTTPReply> FakeTransport::send(const HTTPExchange& exchange) {
  // Checked first, so a cancelled exchange is neither logged nor recorded.
  if (isReadableNow(exchange.basis.cancellation.fd())) return Error("request cancelled");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(exchange.url);
    timeouts_.push_back(exchange.timeout);
    replyLimits_.push_back(exchange.basis.maxReplyBytes);
  }
  auto body = drain(exchange.body);
  if (!body) return body.error();
  RecordedRequest recorded{exchange.method, targetOf(exchange.url), {}, std::move(*body)};
  for (const auto& [name, value] : exchange.headers) recorded.headers[toLowerAscii(name)] = value;
  table_.record(recorded);
  std::optional<FakeReply> reply;
  // Requests to any other origin are still recorded but get no reply, so they fall through to the
  // 404 below.
  if (originOf(exchange.url) == origin) reply = table_.replyFor(exchange.method, recorded.target);
  if (!reply) return HTTPReply{404, "not scripted: " + exchange.method + " " + exchange.url};
  if (!reply->transportError.empty()) return Error(reply->transportError);
  const std::size_t limit = exchange.basis.maxReplyBytes;
  // A limit of 0 means no limit. With limit 1024, a 1500-byte body is cut to its first 1024 bytes
  // when cutLongReply is set, and is otherwise an error.
  if (limit > 0 && reply->body.size() > limit) {
    if (exchange.basis.cutLongReply) return HTTPReply{reply->status, reply->body.substr(0, limit)};
    return Error("reply larger than " + std::to_string(limit) + " bytes");
  }
  return HTTPReply{reply->status, reply->body};
}

std::vector<std::string> FakeTransport::urls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return urls_;
}

std::vector<Duration> FakeTransport::timeouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeouts_;
}

std::vector<std::size_t> FakeTransport::replyLimits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return replyLimits_;
}

}  // namespace orvanta::testing
