// Shared pieces of the worker tests: a clock that cancels the loop after a
// number of waits, and the platform's replies to a start.
#pragma once

#include <string>
#include <vector>

#include "internal/support/cancellation.h"
#include "internal/support/clock.h"
#include "internal/testsupport/fake_clock.h"
#include "internal/testsupport/reply_table.h"

namespace orvanta::cli::workertest {

// A fake clock whose n-th wait cancels the loop instead of passing time,
// so an in-process loop ends after a known number of polls.
class CancellingClock final : public Clock {
 public:
  CancellingClock(const Cancellation& cancellation, int waitsBeforeCancel)
      : cancellation_(cancellation), waitsLeft_(waitsBeforeCancel) {}
  TimePoint now() override { return clock_.now(); }
  void sleep(Duration d) override { clock_.sleep(d); }
  bool sleepUnlessReadable(Duration d, int fd) override {
    waits_.push_back(d);
    if (--waitsLeft_ <= 0) cancellation_.cancel();
    return Clock::sleepUnlessReadable(d, fd);
  }
  Timestamp wallTime() override { return clock_.wallTime(); }
  void advance(Duration d) { clock_.advance(d); }
  const std::vector<Duration>& waits() const { return waits_; }

 private:
  testing::FakeClock clock_;
  const Cancellation& cancellation_;
  int waitsLeft_;
  std::vector<Duration> waits_;
};

inline const char* const workerReply =
    R"({"data":{"id":"w1","name":"local-worker","status":"online","accepting_jobs":true,)"
    R"("max_concurrency":1,"version":"0.1.34"}})";
inline const char* const offerReply =
    R"({"data":{"id":"off_1","worker_id":"w1","kind":"openai_chat","public_id":"local/x",)"
    R"("visibility":"private","status":"active"}})";

// Register, offer and heartbeat replies for the worker "w1"; the lease
// replies are the caller's.
template <class Platform>
void scriptStart(Platform& platform, const std::string& offer = offerReply) {
  platform.on("POST", "/v1/workers/register", testing::FakeReply(200, workerReply));
  platform.on("POST", "/v1/workers/w1/offers", testing::FakeReply(200, offer));
  platform.on("POST", "/v1/workers/w1/heartbeat", testing::FakeReply(200, R"({"data":{}})"));
}

// "METHOD target" of each request, in order.
template <class Requests>
std::vector<std::string> requestLines(const Requests& requests) {
  std::vector<std::string> lines;
  for (const auto& r : requests) lines.push_back(r.method + " " + r.target);
  return lines;
}

}  // namespace orvanta::cli::workertest
