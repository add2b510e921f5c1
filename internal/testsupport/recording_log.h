// A build log for tests: keeps every line and notices overlapping calls.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/appdeploy/build_log.h"

namespace orvanta::appdeploy::testing {

struct LogLine {
  std::string stream;
  std::string message;
  bool operator==(const LogLine&) const = default;
};

class RecordingLog {
 public:
  // The returned callable holds this object by pointer, so it must not outlive it; several threads
  // may call it at once.
  BuildLog log() {
    return [this](std::string_view stream, std::string_view message) {
      // exchange returns the previous flag, so a call that enters before another has left marks an
      // overlap; both lines are still kept.
      if (inside_.exchange(true)) overlapped_ = true;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({std::string(stream), std::string(message)});
      }
      inside_ = false;
    };
  }
  std::vector<LogLine> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> messages(const std::string& stream) const {
    std::vector<std::string> out;
    for (const auto& l : lines()) {
      if (l.stream == stream) out.push_back(l.message);
    }
    return out;
  }
  // Only ever set, never cleared, so this reports any overlap seen since construction.
  bool overlapped() const { return overlapped_; }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  std::atomic<bool> inside_{false};
  std::atomic<bool> overlapped_{false};
};

}  // namespace orvanta::appdeploy::testing
