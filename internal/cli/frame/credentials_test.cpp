/*
 * Runs one table of environment and file combinations through resolveCredentials. The three
 * variables and the configuration file are reset before each case, so no case inherits another's
 * state.
 */
#include "internal/cli/frame/credentials.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "internal/cli/frame/client.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

class CredentialsTest : public testing::CommandTest {};

TEST_F(CredentialsTest, EnvironmentFirstThenTheFileThenTheDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> tarvelKey, apiKey, baseURL;
    std::optional<std::string> file;
    std::string key, shownBaseURL;
    bool blankFileBaseURL;
  } cases[] = {
      {"environment only", "tk", std::nullopt, "https://env.test//",
       R"({"api_key":"fk","api_base_url":"https://file.test"})", "tk", "https://env.test", false},
      {"API_KEY after a blank TARVEL_API_KEY", "  ", " ak ", "https://env.test", std::nullopt, "ak",
       "https://env.test", false},
      {"the file fills the key", std::nullopt, std::nullopt, "https://env.test",
       R"({"api_key":" fk ","api_base_url":"https://file.test"})", "fk", "https://env.test", false},
      {"a lone slash leaves the base URL to the file", "tk", std::nullopt, "/",
       R"({"api_key":"fk","api_base_url":"https://file.test/"})", "tk", "https://file.test", false},
      {"a blank TARVEL_BASE_URL is kept", "tk", std::nullopt, " ",
       R"({"api_base_url":"https://file.test"})", "tk", " ", false},
      {"a blank file base URL is kept", "tk", std::nullopt, std::nullopt,
       R"({"api_base_url":"   "})", "tk", "   ", true},
      {"a blank before a slash is no blank value", "tk", std::nullopt, std::nullopt,
       R"({"api_base_url":" /"})", "tk", " ", false},
      {"only slashes in the file", "tk", std::nullopt, std::nullopt, R"({"api_base_url":"///"})",
       "tk", defaultBaseURL(), false},
      {"an unreadable file gives nothing", std::nullopt, std::nullopt, std::nullopt,
       R"({"api_key":"fk","api_base_url":"https://file.test","logged_in_at":"x"})", "",
       defaultBaseURL(), false},
      {"no file", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", defaultBaseURL(),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setOrUnset = [&](const char* name, const std::optional<std::string>& value) {
      // An absent optional unsets the variable, so a missing variable and an empty one stay
      // distinct cases.
      value ? env.set(name, *value) : env.unset(name);
    };
    setOrUnset("TARVEL_API_KEY", c.tarvelKey);
    setOrUnset("API_KEY", c.apiKey);
    setOrUnset("TARVEL_BASE_URL", c.baseURL);
    // Removed before every case, because writeConfig runs only when the case has a file.
    std::filesystem::remove(configFile());
    if (c.file) writeConfig(*c.file);

    // Trailing slashes are stripped before the emptiness test. So "/" and "///" count as empty
    // while " " does not: a blank TARVEL_BASE_URL keeps the file out, and "///" in the file falls
    // through to the default.
    const Credentials found = resolveCredentials(env);
    EXPECT_EQ(found.key, c.key);
    EXPECT_EQ(found.baseURL, c.shownBaseURL);
    EXPECT_EQ(found.blankFileBaseURL, c.blankFileBaseURL);
  }
}

}  // namespace
}  // namespace orvanta::cli
