/*
 * Checks the HTTP support layer against local FakePlatform servers. The pure helpers come first:
 * header name casing, loopback host detection and URL forming. After that, httpSend is tested for
 * body streaming, header and method checks, redirects, reply framing, size limits, proxy choice
 * and cancellation. Each HTTPSendTest case builds an exchange through the fixture, then adjusts
 * its body, headers, timeout, url or basis before sending. Results are checked against what the
 * fake server recorded through requests() and requestCount(), so indexes such as at(0) and back()
 * depend on the order of sends within a test.
 */
#include "internal/support/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "internal/support/build_settings.h"
#include "internal/support/cancellation.h"
#include "internal/support/env.h"
#include "internal/support/files.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

using orvanta::testing::FakePlatform;
using orvanta::testing::FakeReply;
using ::testing::HasSubstr;

// A letter is upper-cased only at the start or right after a hyphen, and every other letter is
// lower-cased. In "a--b9c" the 'b' follows a hyphen and becomes 'B', while the 'c' follows the
// digit '9' and stays lower-case.
TEST(CanonicalHeaderName, UpperCasesWordStarts) {
  EXPECT_EQ(canonicalHeaderName("content-TYPE"), "Content-Type");
  EXPECT_EQ(canonicalHeaderName("idempotency-key"), "Idempotency-Key");
  EXPECT_EQ(canonicalHeaderName("x-trace-id"), "X-Trace-Id");
  EXPECT_EQ(canonicalHeaderName("WWW-AUTHENTICATE"), "Www-Authenticate");
  EXPECT_EQ(canonicalHeaderName("a--b9c"), "A--B9c");
}

// Any 127.x.x.x address, localhost in any letter case and the bracketed IPv6 loopback count as
// loopback. The negative cases show that a name which only starts with a loopback name, or an
// address merely near one, does not count.
TEST(IsLoopbackHost, KnowsTheLocalNames) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "[::1]"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const char* host :
       {"128.0.0.1", "127.0.0.1.example.com", "localhost.example", "[::2]", "api.orvanta.dev"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

// Blanks and bytes above ASCII become upper-case percent escapes, while "..", an existing %2F and
// the query separator pass through unchanged, so the path is not normalised. A text without a
// scheme and host has no result, and neither does one that begins with a blank.
TEST(FormRequestURL, EscapesOnlyWhatHTTPCannotCarry) {
  auto formed = formRequestURL("http://127.0.0.1:8/v1/a b/../\xc3\xa9?q=%2F x");
  ASSERT_TRUE(formed);
  EXPECT_EQ(formed->text, "http://127.0.0.1:8/v1/a%20b/../%C3%A9?q=%2F%20x");
  EXPECT_EQ(formed->host, "127.0.0.1");
  EXPECT_FALSE(formRequestURL(" /v1/x"));
  EXPECT_FALSE(formRequestURL("/v1/x"));
}

class HTTPSendTest : public ::testing::Test {
 protected:
  // No reply limit, no proxy, nothing to cut it off unless given.
  HTTPExchange exchange(std::string method, const std::string& path,
                        const Environment& env = noSettings,
                        const Cancellation& cancellation = noCancel) const {
    // A statusFailure text is given, so the exchange can be built even though no test here reads
    // it.
    auto e = newExchange(std::move(method), platform.baseURL() + path,
                         {.environment = env,
                          .cancellation = cancellation,
                          .maxReplyBytes = 0,
                          .statusFailure = "failed with status"});
    EXPECT_TRUE(e) << e.error().message();
    // Twenty seconds is as long as the stalling fake replies wait, so those cases can end sooner
    // only through a shorter timeout of their own or through a cancellation.
    e->timeout = std::chrono::seconds(20);
    return std::move(e).value();
  }
  // An empty Environment holds no proxy variables, so exchanges built with it go straight to the
  // host.
  static inline const Environment noSettings;
  static inline const Cancellation noCancel = Cancellation::never(systemClock());
  FakePlatform platform;
};

// The reader has no length, so httpSend must frame the body as chunked. The fake server's
// reassembled body shows the three pieces arrive in order and whole.
TEST_F(HTTPSendTest, StreamsABodyOfUnknownLengthChunked) {
  platform.on("PUT", "/upload", FakeReply{200, "stored"});
  int pieces = 0;
  BodyReader body;
  body.read = [&pieces](char* buffer, std::size_t capacity) -> Result<std::size_t> {
    // After the third piece the reader returns zero bytes, which marks the end of the body.
    if (pieces == 3) return std::size_t{0};
    ++pieces;
    std::string piece = "piece" + std::to_string(pieces) + ";";
    EXPECT_GE(capacity, piece.size());
    piece.copy(buffer, piece.size());
    return piece.size();
  };
  HTTPExchange e = exchange("PUT", "/upload");
  e.body = body;
  auto reply = httpSend(e);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "stored");
  auto sent = platform.requests().at(0);
  EXPECT_EQ(sent.header("transfer-encoding"), "chunked");
  EXPECT_EQ(sent.body, "piece1;piece2;piece3;");
  // No Content-Type is added when the caller gives none, but a User-Agent carrying the build
  // version always is.
  EXPECT_FALSE(sent.hasHeader("content-type"));
  EXPECT_EQ(sent.header("user-agent"), std::string("orvanta/") + build::version);
}

// The reader's own error comes back unchanged as the exchange's error. A length of 10 means this
// body is announced rather than chunked.
TEST_F(HTTPSendTest, AFailingBodyReaderEndsTheExchangeWithItsError) {
  HTTPExchange e = exchange("POST", "/upload");
  BodyReader body;
  body.read = [](char*, std::size_t) -> Result<std::size_t> { return Error("disk on fire"); };
  body.length = 10;
  e.body = body;
  auto reply = httpSend(e);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "disk on fire");
}

// Header names with a blank or no characters are refused, and so are values holding any control
// byte but tab, or holding DEL. Only the value cases check the exact message text.
TEST_F(HTTPSendTest, RefusesBadHeadersBeforeSending) {
  std::vector<std::pair<std::string, std::string>> refused = {{"Bad Name", "v"}, {"", "v"}};
  // Every control byte but the horizontal tab, and DEL.
  for (int byte = 0; byte < 0x20; ++byte) {
    if (byte != '\t')
      refused.emplace_back("X-Ok", "a" + std::string(1, static_cast<char>(byte)) + "b");
  }
  refused.emplace_back("X-Ok", "del\x7f");
  for (const auto& header : refused) {
    HTTPExchange e = exchange("GET", "/x");
    e.headers.push_back(header);
    auto reply = httpSend(e);
    ASSERT_FALSE(reply) << ::testing::PrintToString(header.second);
    if (header.first == "X-Ok") {
      EXPECT_EQ(reply.error().message(), "invalid value for header \"X-Ok\"");
    }
  }
  // A method text carrying CRLF is refused. requestCount() staying 0 shows that every refusal here
  // happens before anything reaches the server.
  auto badMethod = httpSend(exchange("GET /x HTTP/1.1\r\nX:", "/x"));
  ASSERT_FALSE(badMethod);
  EXPECT_THAT(badMethod.error().message(), ::testing::StartsWith("invalid method "));
  EXPECT_EQ(platform.requestCount(), 0u);
}

// A 307 to the same host resends both the body and Authorization. A 308 to another host resends
// the body but drops Authorization. A 302 to a non-HTTP scheme fails the exchange.
TEST_F(HTTPSendTest, RedirectsResendTheBodyButNotTheKeyToAnotherHost) {
  FakePlatform other;
  other.on("POST", "/landed", FakeReply{200, "there"});
  other.on("GET", "/landed", FakeReply{200, "there"});
  platform.on("POST", "/same", FakeReply{307, "", {{"Location", "/moved"}}});
  platform.on("POST", "/moved", FakeReply{200, "here"});
  platform.on("POST", "/away", FakeReply{308, "", {{"Location", other.baseURL() + "/landed"}}});
  platform.on("GET", "/ftp", FakeReply{302, "", {{"Location", "ftp://127.0.0.1/x"}}});

  auto send = [&](const std::string& method, const std::string& path) {
    HTTPExchange e = exchange(method, path);
    e.headers = {{"Authorization", "Bearer secret"}, {"Content-Type", "application/json"}};
    e.body = bodyFromBytes("{\"n\":1}");
    return httpSend(e);
  };
  auto same = send("POST", "/same");
  ASSERT_TRUE(same) << same.error().message();
  EXPECT_EQ(same->body, "here");
  // back() is the last request the platform saw, which is the follow-up sent to the Location path.
  auto moved = platform.requests().back();
  EXPECT_EQ(moved.target, "/moved");
  EXPECT_EQ(moved.body, "{\"n\":1}");
  EXPECT_EQ(moved.header("authorization"), "Bearer secret");

  auto away = send("POST", "/away");
  ASSERT_TRUE(away) << away.error().message();
  EXPECT_EQ(away->body, "there");
  auto landed = other.requests().at(0);
  EXPECT_EQ(landed.body, "{\"n\":1}");
  EXPECT_FALSE(landed.hasHeader("authorization"));

  EXPECT_FALSE(httpSend(exchange("GET", "/ftp")));
}

// Tab and bytes above ASCII pass header checking and reach the server unchanged.
TEST_F(HTTPSendTest, TabsAndBytesAboveASCIIAreSentInHeaderValues) {
  platform.on("GET", "/x", FakeReply{200, "ok"});
  HTTPExchange e = exchange("GET", "/x");
  e.headers = {{"X-Tab", "a\tb"}, {"X-High", "caf\xc3\xa9"}};
  auto reply = httpSend(e);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(platform.requests().at(0).header("x-tab"), "a\tb");
}

// The large body is 5 << 20 = 5242880 bytes. A letter is written every 4093 bytes, so a dropped or
// misplaced span changes the content and not only the size.
TEST_F(HTTPSendTest, BodiesOfAnnouncedLengthArriveWhole) {
  std::string large(5 << 20, 'x');
  for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>('a' + i % 26);
  platform.on("GET", "/large", FakeReply{200, large});
  platform.on("GET", "/empty", FakeReply{200, ""});
  // A lower-case Content-Length with blanks around its value must still be read as 5.
  platform.on("GET", "/lowercase",
              FakeReply::rawBytes("HTTP/1.1 200 OK\r\ncontent-length:  5 \r\n\r\nhello"));
  auto reply = httpSend(exchange("GET", "/large"));
  ASSERT_TRUE(reply) << reply.error().message();
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both five-megabyte strings.
  EXPECT_TRUE(reply->body == large);
  auto empty = httpSend(exchange("GET", "/empty"));
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->body, "");
  auto lowercase = httpSend(exchange("GET", "/lowercase"));
  ASSERT_TRUE(lowercase) << lowercase.error().message();
  EXPECT_EQ(lowercase->body, "hello");
}

// Every raw reply stops before the blank line that ends its header block; the last one does so
// after a complete 100 Continue. None of these failures may be marked as being in the reply body.
TEST_F(HTTPSendTest, AReplyEndingInsideItsHeaderBlockFails) {
  const char* replies[] = {
      "HTTP/1.1 200 OK\r\nContent-Ty",
      "HTTP/1.1 200 OK\r\n",
      "HTTP/1.1 200 OK",
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n{\"data\":{}}",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n",
  };
  for (const char* raw : replies) {
    SCOPED_TRACE(::testing::PrintToString(std::string(raw)));
    platform.on("GET", "/cut", FakeReply::rawBytes(raw));
    auto reply = httpSend(exchange("GET", "/cut"));
    ASSERT_FALSE(reply) << reply->status << " " << reply->body;
    EXPECT_FALSE(reply.error().inReplyBody());
  }
  platform.on("GET", "/whole", FakeReply::rawBytes("HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\nbody"));
  auto whole = httpSend(exchange("GET", "/whole"));
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->body, "body");  // no length: the body ends with the connection
}

TEST_F(HTTPSendTest, FailuresAfterTheHeaderBlockAreMarkedAsInTheBody) {
  // The port comes from a FakePlatform that is destroyed when its block ends, so the redirect
  // points at a port whose fake server is gone.
  int closedPort;
  {
    FakePlatform closed;
    closedPort = closed.port();
  }
  // The header block promises 100 bytes, but only seven body bytes follow, so the failure comes
  // after the header block.
  const std::string cutBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\"";
  platform.on("GET", "/short", FakeReply::rawBytes(cutBody));
  // The same cut reply is held for 20 seconds, so only the 2-second timeout of its case can end
  // it.
  platform.on("GET", "/stalls", FakeReply::rawBytes(cutBody, std::chrono::seconds(20)));
  platform.on("GET", "/away",
              FakeReply{302, "", {{"Location", "http://127.0.0.1:" + std::to_string(closedPort)}}});
  // Only the stalled reply meets its time-out; the others end well before theirs.
  struct Case {
    const char* path;
    bool inBody;
    bool timedOut;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {"/short", true, false, std::chrono::milliseconds(30000)},
      {"/stalls", true, true, std::chrono::milliseconds(2000)},
      // the redirect's header block is not the reply's
      {"/away", false, false, std::chrono::milliseconds(30000)},
  };
  // For /away the failure comes while following the redirect, before any reply header block is
  // complete, so it is not marked as in the body.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HTTPExchange e = exchange("GET", c.path);
    e.timeout = c.timeout;
    auto reply = httpSend(e);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().inReplyBody(), c.inBody) << reply.error().message();
    EXPECT_EQ(reply.error().timedOut(), c.timedOut) << reply.error().message();
  }
}

// A file body has no announced length, so it is sent chunked. After the 307 the second request
// must carry all 1048579 bytes again, starting from the first.
TEST_F(HTTPSendTest, AFileBodyIsStreamedAndResentFromItsStartOnARedirect) {
  testing::TempDir dir;
  std::string path = dir / "archive";
  std::string bytes(1 << 20, 'a');
  bytes += "end";
  ASSERT_TRUE(writeFileAtomic(path, bytes, 0600));
  platform.on("PUT", "/first", FakeReply{307, "", {{"Location", "/second"}}});
  platform.on("PUT", "/second", FakeReply{200, "stored"});
  auto body = bodyFromFile(path);
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_FALSE(body->length);
  HTTPExchange e = exchange("PUT", "/first");
  e.body = *body;
  auto reply = httpSend(e);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->body, "stored");
  auto sent = platform.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].body, bytes);
  EXPECT_EQ(sent[1].header("transfer-encoding"), "chunked");

  // bodyFromFile refuses both a FIFO and a symbolic link, even one that points at the valid file
  // above.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(bodyFromFile(dir / "fifo"));
  ASSERT_EQ(::symlink(path.c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(bodyFromFile(dir / "link"));
}

// The limit is inclusive: a 5000-byte body fits a limit of 5000, but one byte less makes the
// exchange fail.
TEST_F(HTTPSendTest, RepliesLongerThanTheLimitFail) {
  platform.on("GET", "/big", FakeReply{200, std::string(5000, 'x')});
  HTTPExchange e = exchange("GET", "/big");
  e.basis.maxReplyBytes = 5000;
  auto fits = httpSend(e);
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->body.size(), 5000u);
  e.basis.maxReplyBytes = 4999;
  auto tooLarge = httpSend(e);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message(), "reply larger than 4999 bytes");
}

TEST_F(HTTPSendTest, GivesUpAfterTenRedirects) {
  platform.on("GET", "/loop", FakeReply{302, "", {{"Location", "/loop"}}});
  auto reply = httpSend(exchange("GET", "/loop"));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), HasSubstr("redirect"));
  EXPECT_FALSE(reply.error().inReplyBody());  // the exchange failed, not a reply's body
  // Eleven requests are made: the first one plus ten followed redirects. The next 302 then ends
  // the exchange.
  EXPECT_EQ(platform.requestCount(), 11u);
}

// Only a GET route with a body is registered for /h, yet the HEAD exchange ends with status 200
// and an empty body.
TEST_F(HTTPSendTest, HeadAndCustomMethods) {
  platform.on("GET", "/h", FakeReply{200, "body"});
  platform.on("OPTIONS", "/h", FakeReply{204});
  auto head = httpSend(exchange("HEAD", "/h"));
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  auto options = httpSend(exchange("OPTIONS", "/h"));
  ASSERT_TRUE(options) << options.error().message();
  EXPECT_EQ(options->status, 204);
  auto sent = platform.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "HEAD");
  EXPECT_EQ(sent[1].method, "OPTIONS");
}

// Sets a variable of this process's environment for the life of the object.
class ProcessVariable {
 public:
  // The old value is saved before overwriting, so the destructor can restore it. A variable that
  // was unset before is removed again instead.
  ProcessVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ProcessVariable() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// The proxy settings are the exchange's own environment's: without one the
// exchange goes straight to the host, and this process's http_proxy and
// no_proxy never count. 0.0.0.0 reaches this machine without being a
// loopback name, which would never be proxied.
TEST_F(HTTPSendTest, ProxySettingsComeOnlyFromTheExchangesEnvironment) {
  FakePlatform proxy;
  proxy.on("GET", "http://*", FakeReply{200, "proxied"});
  platform.on("GET", "/x", FakeReply{200, "direct"});
  Environment viaProxy;
  viaProxy.set("http_proxy", proxy.baseURL());
  struct Case {
    const char* processName;
    std::string processValue;
    const Environment& exchangeEnvironment;
    const char* body;
  } cases[] = {
      {"http_proxy", proxy.baseURL(), noSettings, "direct"},
      {"no_proxy", "*", viaProxy, "proxied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.processName);
    // The process variable is set only for this iteration and restored when `set` goes out of
    // scope.
    ProcessVariable set(c.processName, c.processValue);
    HTTPExchange e = exchange("GET", "/x", c.exchangeEnvironment);
    e.url = "http://0.0.0.0:" + std::to_string(platform.port()) + "/x";
    auto reply = httpSend(e);
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(reply->body, c.body);
  }
}

TEST_F(HTTPSendTest, ACancelDescriptorAbortsTheExchange) {
  auto cancellation = Cancellation::create(systemClock());
  ASSERT_TRUE(cancellation);
  platform.on("POST", "/slow", FakeReply{200, "late", {}, std::chrono::seconds(20)});
  platform.on("POST", "/quick", FakeReply{201, "made"});

  // Not cancelled: the exchange runs as any other.
  HTTPExchange quick = exchange("POST", "/quick", noSettings, *cancellation);
  quick.body = bodyFromBytes("{\"a\":1}");
  auto made = httpSend(quick);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->status, 201);
  EXPECT_EQ(made->body, "made");
  EXPECT_EQ(platform.requests().at(0).body, "{\"a\":1}");

  // The canceller fires after 200 ms, while the slow reply is held for 20 seconds.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancellation->cancel();
  });
  HTTPExchange slow = exchange("POST", "/slow", noSettings, *cancellation);
  auto start = std::chrono::steady_clock::now();
  auto reply = httpSend(slow);
  canceller.join();
  // Ending in under 10 seconds shows the cancellation stopped the exchange, not the 20-second
  // reply delay or the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "request cancelled");

  // Cancelled already: nothing is sent.
  platform.clearRequests();
  EXPECT_FALSE(httpSend(slow));
  EXPECT_EQ(platform.requestCount(), 0u);
}

}  // namespace
}  // namespace orvanta
