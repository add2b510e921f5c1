// Scripted replies by method and raw target, and the requests a fake
// received: shared by the loopback fake platform and the in-memory transport.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvanta::testing {

struct FakeReply {
  FakeReply() = default;
  FakeReply(int replyStatus, std::string replyBody = {},  // NOLINT(google-explicit-constructor)
            std::map<std::string, std::string> replyHeaders = {},
            std::chrono::milliseconds replyDelay = std::chrono::milliseconds(0))
      : status(replyStatus),
        body(std::move(replyBody)),
        headers(std::move(replyHeaders)),
        delay(replyDelay) {}

  int status = 200;
  std::string body;
  std::map<std::string, std::string> headers;  // e.g. Content-Type, Location
  std::chrono::milliseconds delay{0};          // before answering
  // Instead of a reply: the exchange fails with this transport error (the
  // in-memory transport only).
  std::string transportError;
  // Instead of a reply: these bytes go out as they are, then the connection
  // stays open for `holdOpen` and is closed (the loopback fake platform
  // only). For replies that break off or stall anywhere.
  std::optional<std::string> raw;
  std::chrono::milliseconds holdOpen{0};

  // Never answered while the test runs: the request is recorded and its
  // reply held until the fake shuts down.
  static FakeReply held() {
    FakeReply reply;
    reply.delay = std::chrono::hours(24);
    return reply;
  }

  static FakeReply rawBytes(std::string bytes,
                            std::chrono::milliseconds hold = std::chrono::milliseconds(0)) {
    FakeReply reply;
    reply.raw = std::move(bytes);
    reply.holdOpen = hold;
    return reply;
  }
};

struct RecordedRequest {
  std::string method;
  std::string target;  // raw request target as received: path and query, undecoded
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  std::string header(const std::string& lowerCaseName) const;
  bool hasHeader(const std::string& lowerCaseName) const;
};

class ReplyTable {
 public:
  // Replies for one method and raw target, used in order; the last repeats.
  // The target is matched exactly (query included); a target script with a
  // trailing "*" matches every target with that prefix (the longest prefix
  // wins). HEAD falls back to the GET script.
  void on(const std::string& method, const std::string& target, std::vector<FakeReply> replies);
  // The scripted reply, or nothing when the request is not scripted.
  std::optional<FakeReply> replyFor(const std::string& method, const std::string& target);

  // The scripts whose replies were not all taken, each as "METHOD TARGET"
  // and how many of its replies requests took: a test that sets up a reply
  // its command never asks for is not testing what it says. A script that
  // on() replaces before it was used counts too.
  std::vector<std::string> unusedReplies() const;

  void record(RecordedRequest request);
  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  void clearRequests();

 private:
  struct Script {
    std::vector<FakeReply> replies;
    std::size_t used = 0;
    bool usedUp() const { return used >= replies.size(); }
    // "METHOD TARGET (1 of 2 replies used)"
    std::string describeUnused(const std::string& key) const;
  };
  std::optional<FakeReply> lookup(const std::string& method, const std::string& target);

  mutable std::mutex mutex_;
  std::map<std::string, Script> scripts_;  // "METHOD TARGET"
  std::vector<std::string> replaced_;      // unused scripts on() replaced
  std::vector<RecordedRequest> log_;
};

}  // namespace orvanta::testing
