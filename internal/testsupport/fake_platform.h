// A scriptable stand-in for the platform, on 127.0.0.1 and an ephemeral
// port, for tests only.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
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
};

struct RecordedRequest {
  std::string method;
  std::string target;  // raw request target as received: path and query, undecoded
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  std::string header(const std::string& lowerCaseName) const;
  bool hasHeader(const std::string& lowerCaseName) const;
};

class FakePlatform {
 public:
  FakePlatform();  // starts listening at once
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Replies for one method and raw target, used in order; the last repeats.
  // The target is matched exactly (query included); a target script with a
  // trailing "*" matches every target with that prefix. HEAD falls back to
  // the GET script.
  void on(const std::string& method, const std::string& target, std::vector<FakeReply> replies);
  void on(const std::string& method, const std::string& target, FakeReply reply) {
    on(method, target, std::vector<FakeReply>{std::move(reply)});
  }

  std::string baseURL() const;  // "http://127.0.0.1:PORT"
  int port() const;

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  void clearRequests();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace orvanta::testing
