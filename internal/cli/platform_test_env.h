// In-process command tests against the fake platform: the environment points
// the client at it with a test key and a temporary home; both output streams
// are captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/testsupport/fake_platform.h"

namespace orvanta::cli {

inline testing::FakeReply replyWith(int status, std::string body) {
  testing::FakeReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

class PlatformTestEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvanta-cli-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setVar("HOME", home_);
    setVar("XDG_CONFIG_HOME", home_ + "/.config");
    setVar("TARVEL_BASE_URL", platform.baseURL());
    setVar("TARVEL_API_KEY", "test-key");
    for (const char* name : {"API_KEY", "TARVEL_IDEMPOTENCY_KEY", "TARVEL_REQUEST_TIMEOUT"}) {
      setVar(name, std::nullopt);
    }
    captured_.emplace();
  }

  void TearDown() override {
    captured_.reset();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Sets or (nullopt) removes a variable for this test only.
  void setVar(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, lookupEnv(name.c_str()));
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  const std::string& out() const { return captured_->stdoutText(); }
  const std::string& err() const { return captured_->stderrText(); }

  testing::FakePlatform platform;

 private:
  std::string home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::optional<CapturedConsole> captured_;
};

}  // namespace orvanta::cli
