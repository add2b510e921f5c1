// An in-memory platform: the transport of command tests. Requests are
// answered from a reply table by method and raw target (the URL after the
// host) and recorded as the loopback fake platform records them, with the
// headers the client set (names lower-cased) and the body read to its end.
// A cancelled exchange answers "request cancelled"; trust and proxy settings
// play no part.
#pragma once

#include <string>
#include <vector>

#include "internal/support/http.h"
#include "internal/testsupport/reply_table.h"

namespace orvanta::testing {

class FakeTransport final : public HTTPTransport {
 public:
  // The origin requests are expected at; anything else answers 404 as well.
  static constexpr const char* origin = "http://platform.test";

  // Fails the running test for every reply set up that no request took.
  ~FakeTransport() override;

  void on(const std::string& method, const std::string& target, std::vector<FakeReply> replies) {
    table_.on(method, target, std::move(replies));
  }
  void on(const std::string& method, const std::string& target, FakeReply reply) {
    on(method, target, std::vector<FakeReply>{std::move(reply)});
  }
  std::string baseURL() const { return origin; }

  std::vector<RecordedRequest> requests() const { return table_.requests(); }
  std::size_t requestCount() const { return table_.requestCount(); }
  void clearRequests() { table_.clearRequests(); }
  // The full URLs and time-outs of the exchanges, in order.
  std::vector<std::string> urls() const;
  std::vector<Duration> timeouts() const;
  std::vector<std::size_t> replyLimits() const;

  Result<HTTPReply> send(const HTTPExchange& exchange) override;

 private:
  ReplyTable table_;
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
  std::vector<Duration> timeouts_;
  std::vector<std::size_t> replyLimits_;
};

}  // namespace orvanta::testing
