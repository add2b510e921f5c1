// In-process command tests against the fake platform: an isolated client
// environment pointed at it with a test key; both output streams captured.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/support/console.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/isolated_env.h"

namespace orvanta::cli {

class PlatformTestEnv : public ::testing::Test {
 protected:
  PlatformTestEnv() {
    isolated.env().set("TARVEL_BASE_URL", platform.baseURL());
    isolated.env().set("TARVEL_API_KEY", "test-key");
  }

  const std::string& out() const { return captured.stdoutText(); }
  const std::string& err() const { return captured.stderrText(); }

  testing::FakePlatform platform;
  testing::IsolatedClientEnv isolated;
  CapturedConsole captured;
};

}  // namespace orvanta::cli
