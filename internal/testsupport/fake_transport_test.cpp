/*
 * Tests for FakeTransport's check at destruction and for how it matches replies. Requests go
 * through newExchange with a 1024-byte reply limit and no cancellation.
 */
#include "internal/testsupport/fake_transport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "internal/testsupport/fake_clock.h"

namespace orvanta::testing {
namespace {

// Shared by every exchange. The cancellation is built from a clock that is never advanced.
const Environment noSettings;
FakeClock clock;
const Cancellation noCancel = Cancellation::never(clock);

Result<HTTPReply> send(FakeTransport& transport, const std::string& method,
                       const std::string& target) {
  auto exchange = newExchange(method, std::string(FakeTransport::origin) + target,
                              {.environment = noSettings,
                               .cancellation = noCancel,
                               .maxReplyBytes = 1024,
                               .statusFailure = "failed with status"});
  if (!exchange) return exchange.error();
  return transport.send(*exchange);
}

Result<HTTPReply> sendGet(FakeTransport& transport, const std::string& target) {
  return send(transport, "GET", target);
}

// EXPECT_NONFATAL_FAILURE catches the failure that the destructor adds at the end of each block.
TEST(FakeTransportVerify, EveryReplySetUpIsTakenOrTheTestFails) {
  EXPECT_NONFATAL_FAILURE(
      {
        FakeTransport transport;
        transport.on("GET", "/v1/unused", FakeReply(200));
      },
      "a reply was set up that no request took: GET /v1/unused (0 of 1 replies used)");
  // Only the first of the two replies was taken, so the destructor still reports the script.
  EXPECT_NONFATAL_FAILURE(
      {
        FakeTransport transport;
        transport.on("GET", "/v1/twice", {FakeReply(500), FakeReply(200)});
        (void)sendGet(transport, "/v1/twice");
      },
      "GET /v1/twice (1 of 2 replies used)");
  // A second script for the same method and target takes over its requests, so the first script is
  // reported with none of its replies used.
  EXPECT_NONFATAL_FAILURE(
      {
        FakeTransport transport;
        transport.on("GET", "/v1/x", FakeReply(500));
        transport.on("GET", "/v1/x", FakeReply(200));
        (void)sendGet(transport, "/v1/x");
      },
      "GET /v1/x (0 of 1 replies used)");
}

TEST(FakeTransportVerify, RepliesTakenPassAndTheLastOneMayRepeat) {
  FakeTransport transport;
  transport.on("GET", "/v1/a", FakeReply(200, "a"));
  transport.on("GET", "/v1/items*", FakeReply(200, "items"));
  transport.on("GET", "/v1/page", {FakeReply(200, "1"), FakeReply(200, "2")});
  // "/v1/items/1" matches the prefix script. The third "/v1/page" repeats the last reply, so every
  // script is fully used and destruction adds no failure.
  for (const char* target : {"/v1/a", "/v1/items/1", "/v1/page", "/v1/page", "/v1/page"}) {
    auto reply = sendGet(transport, target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 200) << target;
  }
  // HEAD takes the GET reply.
  EXPECT_EQ(send(transport, "HEAD", "/v1/a")->body, "a");
}

}  // namespace
}  // namespace orvanta::testing
