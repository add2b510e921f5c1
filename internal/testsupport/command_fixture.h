// Command tests: a Context of fakes. The console is captured, the clock is
// fake, the browser and the heap only record, and the environment is a map of its own:
// HOME and XDG_CONFIG_HOME in a fresh temporary directory, the platform's
// base URL, a test key, and this process's PATH (so real child programs can
// run). The platform is in memory (CommandTest, TestContext) or the
// loopback fake platform reached through libcurl (LoopbackCommandTest).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/cli/frame/context.h"
#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/fake_clock.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/fake_transport.h"
#include "internal/testsupport/recording_heap.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::testing {

class RecordingBrowser final : public cli::Browser {
 public:
  Status open(std::string_view url) override {
    opened.emplace_back(url);
    return okStatus();
  }
  std::vector<std::string> opened;
};

// What every command test context holds but the transport.
class ContextParts {
 public:
  explicit ContextParts(const std::string& baseURL);

  const std::string& out() const { return console.stdoutText(); }
  const std::string& err() const { return console.stderrText(); }

  std::string home() const { return dir / "home"; }
  std::string configDir() const { return dir / "config/tarvel"; }
  std::string configFile() const { return configDir() + "/config.json"; }
  // Writes the configuration file (creating its directory).
  void writeConfig(const std::string& text) const;

  TempDir dir;
  Environment env;
  CapturedConsole console;
  FakeClock clock;
  RecordingBrowser browser;
  RecordingHeap heap;
  // Never installed: a test interrupts by throwing its switches.
  std::unique_ptr<Interrupts> interruptsOwner = Interrupts::create(
                                                    clock, +[] { return std::int64_t{0}; })
                                                    .value();
  Interrupts& interrupts = *interruptsOwner;
};

// A whole context with the in-memory platform, for use outside a fixture.
class TestContext : public ContextParts {
 public:
  TestContext() : ContextParts(FakeTransport::origin) {}

  // The words through the dispatcher, as the binary would run them, with a
  // fresh console: exit status 0 or 1, stdout, and stderr ending in the final
  // error line "orvanta: <error>" on a failure.
  CLIOutcome runCommand(const std::vector<std::string>& words);

  FakeTransport platform;
  cli::Context ctx{console, clock, env, platform, systemProcessRunner(), browser, interrupts, heap};
};

class CommandTest : public ::testing::Test, public TestContext {};

// libcurl against the loopback fake platform, for what only a real exchange shows.
class LoopbackCommandTest : public ::testing::Test, public ContextParts {
 protected:
  LoopbackCommandTest() : LoopbackCommandTest(std::make_unique<FakePlatform>()) {}

 private:
  explicit LoopbackCommandTest(std::unique_ptr<FakePlatform> started)
      : ContextParts(started->baseURL()), started_(std::move(started)) {}
  std::unique_ptr<FakePlatform> started_;

 protected:
  FakePlatform& platform = *started_;
  cli::Context ctx{console, clock,      env, curlTransport(), systemProcessRunner(),
                   browser, interrupts, heap};
};

}  // namespace orvanta::testing
