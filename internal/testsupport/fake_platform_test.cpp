/*
 * Tests for FakePlatform over plain sockets, so the target and headers reach the server exactly as
 * written. They cover replies used in order, the precedence of exact and prefix targets, recording
 * of raw targets, headers and bodies, and shutdown that does not wait out a long reply delay.
 */
#include "internal/testsupport/fake_platform.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace orvanta::testing {
namespace {

// Sends one raw HTTP/1.1 request (connection closed after it) and answers
// the whole reply, so the target reaches the server exactly as written here.
std::string rawExchange(int port, const std::string& method, const std::string& target,
                        const std::string& body = "") {
  // Returns the text "connect failed" in place of a reply, so the test's checks fail on its
  // contents.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "connect failed";
  }
  // "Connection: close" makes the server close the connection after one reply, which ends the read
  // loop. Content-Length tells the server how many body bytes to read.
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                     "X-Probe: Yes\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                     body;
  (void)!::write(fd, text.data(), text.size());
  std::string reply;
  char buffer[4096];
  // Reads until the server closes the connection or a read fails.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return reply;
}

// The first line of the reply, such as "HTTP/1.1 200 OK".
std::string statusLine(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
// Everything after the first blank line that ends the headers.
std::string bodyOf(const std::string& reply) { return reply.substr(reply.find("\r\n\r\n") + 4); }

TEST(FakePlatform, RepliesInOrderAndRepeatsTheLast) {
  FakePlatform platform;
  // First request gets 202 "pending", second gets "done", and every later request repeats "done".
  platform.on("GET", "/v1/jobs/1", {FakeReply{202, "pending"}, FakeReply{200, "done"}});
  EXPECT_EQ(bodyOf(rawExchange(platform.port(), "GET", "/v1/jobs/1")), "pending");
  EXPECT_EQ(bodyOf(rawExchange(platform.port(), "GET", "/v1/jobs/1")), "done");
  std::string third = rawExchange(platform.port(), "GET", "/v1/jobs/1");
  EXPECT_EQ(statusLine(third), "HTTP/1.1 200 OK");
  EXPECT_EQ(bodyOf(third), "done");
}

TEST(FakePlatform, MatchesExactTargetsFirstThenTheLongestPrefix) {
  FakePlatform platform;
  platform.on("GET", "/v1/*", FakeReply{200, "short"});
  platform.on("GET", "/v1/apps/*", FakeReply{200, "long"});
  platform.on("GET", "/v1/apps/a?x=1", FakeReply{200, "exact"});
  platform.on("POST", "/v1/apps/a", FakeReply{201, "post"});
  // An exact target, query included, wins over every prefix script.
  EXPECT_EQ(bodyOf(rawExchange(platform.port(), "GET", "/v1/apps/a?x=1")), "exact");
  EXPECT_EQ(bodyOf(rawExchange(platform.port(), "GET", "/v1/apps/a?x=2")), "long");
  EXPECT_EQ(bodyOf(rawExchange(platform.port(), "GET", "/v1/other")), "short");
  EXPECT_EQ(bodyOf(rawExchange(platform.port(), "POST", "/v1/apps/a")), "post");

  // No script exists for DELETE, so the reply is 404 and its body echoes the target undecoded.
  std::string unscripted = rawExchange(platform.port(), "DELETE", "/v2/a%20b");
  EXPECT_EQ(statusLine(unscripted), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(bodyOf(unscripted), "not scripted: DELETE /v2/a%20b");
}

TEST(FakePlatform, RecordsRawTargetsHeadersAndBodies) {
  FakePlatform platform;
  // The target is matched and recorded as sent, with "/../" kept.
  platform.on("PUT", "/v1/x/../y", FakeReply{204});
  EXPECT_EQ(statusLine(rawExchange(platform.port(), "PUT", "/v1/x/../y", "payload")),
            "HTTP/1.1 204 No Content");
  // Percent escapes stay as sent, in the query as well as the path.
  rawExchange(platform.port(), "GET", "/v1/a%2Fb?q=%20");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/v1/x/../y");
  EXPECT_EQ(requests[0].body, "payload");
  EXPECT_EQ(requests[0].header("x-probe"), "Yes");
  // Notes the server adds, such as remote_addr, are dropped from the recorded headers.
  EXPECT_FALSE(requests[0].hasHeader("remote_addr"));
  EXPECT_EQ(requests[1].target, "/v1/a%2Fb?q=%20");
  platform.clearRequests();
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST(FakePlatform, DelayedRepliesDoNotHoldUpShutdown) {
  auto started = std::chrono::steady_clock::now();
  std::thread client;
  {
    FakePlatform platform;
    // A 30-second delay, far longer than the time bound at the end.
    platform.on("GET", "/slow", FakeReply{200, "late", {}, std::chrono::milliseconds(30000)});
    client = std::thread([port = platform.port()] { rawExchange(port, "GET", "/slow"); });
    while (platform.requestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The client returns because the destructor cuts the delay short and stops the server.
  client.join();
  // Bounded well below the 30-second delay, so passing shows shutdown did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace orvanta::testing
