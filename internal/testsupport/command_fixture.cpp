/*
 * Builds command-test contexts. ContextParts fills its own environment map so that HOME and the
 * config directory point into a fresh temporary directory, and TestContext::runCommand passes the
 * words to cli::Run the way the binary would. A failed status becomes exit status 1 plus an error
 * line on the captured stderr.
 */
#include "internal/testsupport/command_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "internal/cli/root.h"

namespace orvanta::testing {

ContextParts::ContextParts(const std::string& baseURL) {
  std::filesystem::create_directories(home());
  env.set("HOME", home());
  env.set("XDG_CONFIG_HOME", dir / "config");
  env.set("TARVEL_BASE_URL", baseURL);
  env.set("TARVEL_API_KEY", "test-key");
  // PATH is copied only when this process has one; otherwise the map has no PATH.
  if (const char* path = std::getenv("PATH")) env.set("PATH", path);
}

void ContextParts::writeConfig(const std::string& text) const {
  std::filesystem::create_directories(configDir());
  std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << text;
}

CLIOutcome TestContext::runCommand(const std::vector<std::string>& words) {
  // Replacing the console means the outcome holds only this call's output.
  console = CapturedConsole();
  Status status = cli::Run(ctx, words);
  CLIOutcome outcome;
  // Exit status is 0 on success and 1 on any error, whatever the error is.
  outcome.exitStatus = status ? 0 : 1;
  if (!status) console.err("orvanta: " + status.error().message() + "\n");  // as the entry point
  outcome.stdoutText = console.stdoutText();
  outcome.stderrText = console.stderrText();
  return outcome;
}

}  // namespace orvanta::testing
