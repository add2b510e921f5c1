// A console for tests: collects everything printed to it.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/console.h"

namespace orvanta::testing {

// Appends everything written to either stream to its own string and counts flush calls, so tests
// can check both outputs and whether they were flushed; nothing reaches the real terminal.
class CapturedConsole final : public Console {
 public:
  void outBytes(std::string_view bytes) override { stdout_ += bytes; }
  void errBytes(std::string_view bytes) override { stderr_ += bytes; }
  void flush() override { ++flushes_; }
  const std::string& stdoutText() const { return stdout_; }
  const std::string& stderrText() const { return stderr_; }
  int flushes() const { return flushes_; }

 private:
  std::string stdout_;
  std::string stderr_;
  int flushes_ = 0;
};

}  // namespace orvanta::testing
