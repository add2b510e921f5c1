/*
 * Keeps scripts of fake replies keyed by "METHOD TARGET" and a log of received requests, all
 * behind one mutex so a fake's serving threads and the test can share one table. on() installs a
 * script, replyFor() hands its replies out in order through lookup(), and unusedReplies() reports
 * scripts that were not used up, including those on() overwrote.
 */
#include "internal/testsupport/reply_table.h"

#include <algorithm>

namespace orvanta::testing {

std::string RecordedRequest::header(const std::string& lowerCaseName) const {
  auto found = headers.find(lowerCaseName);
  return found == headers.end() ? std::string() : found->second;
}

bool RecordedRequest::hasHeader(const std::string& lowerCaseName) const {
  return headers.count(lowerCaseName) != 0;
}

void ReplyTable::on(const std::string& method, const std::string& target,
                    std::vector<FakeReply> replies) {
  // An empty list becomes one default reply, a 200 with no body, so every script has a last reply
  // to repeat and the size minus one in lookup never wraps.
  if (replies.empty()) replies.emplace_back();
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = method + " " + target;
  auto [found, added] = scripts_.try_emplace(key);
  // try_emplace leaves an existing script in place, so its progress can still be reported before
  // the new script overwrites it.
  if (!added && !found->second.usedUp()) replaced_.push_back(found->second.describeUnused(key));
  found->second = Script{std::move(replies)};
}

std::string ReplyTable::Script::describeUnused(const std::string& key) const {
  return key + " (" + std::to_string(used) + " of " + std::to_string(replies.size()) +
         " replies used)";
}

std::vector<std::string> ReplyTable::unusedReplies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> unused = replaced_;
  for (const auto& [key, script] : scripts_) {
    if (!script.usedUp()) unused.push_back(script.describeUnused(key));
  }
  return unused;
}

std::optional<FakeReply> ReplyTable::replyFor(const std::string& method,
                                              const std::string& target) {
  std::optional<FakeReply> reply = lookup(method, target);
  // The HEAD fallback takes a reply from the GET script and advances that script's count.
  if (!reply && method == "HEAD") reply = lookup("GET", target);
  return reply;
}

std::optional<FakeReply> ReplyTable::lookup(const std::string& method, const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string key = method + " " + target;
  Script* chosen = nullptr;
  auto exact = scripts_.find(key);
  if (exact != scripts_.end()) {
    chosen = &exact->second;
  } else {
    std::size_t bestLength = 0;
    for (auto& [scripted, script] : scripts_) {
      if (scripted.empty() || scripted.back() != '*') continue;
      std::string_view prefix(scripted.data(), scripted.size() - 1);
      if (key.compare(0, prefix.size(), prefix) == 0 && (!chosen || prefix.size() > bestLength)) {
        chosen = &script;
        bestLength = prefix.size();
      }
    }
  }
  if (chosen == nullptr) return std::nullopt;
  // Clamps to the last reply: with two replies, calls get indexes 0, 1, 1, and so on; used keeps
  // counting past the size, so usedUp stays true.
  std::size_t index = std::min(chosen->used, chosen->replies.size() - 1);
  ++chosen->used;
  return chosen->replies[index];
}

void ReplyTable::record(RecordedRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(std::move(request));
}

std::vector<RecordedRequest> ReplyTable::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::size_t ReplyTable::requestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_.size();
}

void ReplyTable::clearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

}  // namespace orvanta::testing
