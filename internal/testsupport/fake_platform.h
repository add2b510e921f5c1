// A scriptable stand-in for the platform, on 127.0.0.1 and an ephemeral
// port, for tests only.
#pragma once

#include <string>
#include <vector>

#include "internal/testsupport/reply_table.h"

namespace orvanta::testing {

class FakePlatform {
 public:
  FakePlatform();  // starts listening at once
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Replies for one method and raw target, used in order; the last repeats.
  // The target is matched exactly (query included); a target script with a
  // trailing "*" matches every target with that prefix. HEAD falls back to
  // the GET script. A FakeReply::rawBytes reply writes its bytes as they
  // are and closes the connection (truncated or malformed replies).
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
