#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "internal/cli/frame/client.h"
#include "internal/support/files.h"
#include "internal/testsupport/fake_platform.h"
#include "internal/testsupport/isolated_env.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::FakePlatform;
using orvanta::testing::FakeReply;

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ConfigTest : public ::testing::Test {
 protected:
  orvanta::testing::IsolatedClientEnv isolated;
};

cliConfig sampleConfig() {
  cliConfig config;
  config.APIKey = "sk_live_<1>";
  config.APIBaseURL = "https://api.example.test";
  config.PlatformURL = "https://example.test";
  config.LoggedInAt = Timestamp{1767323045, 500000000};  // 2026-01-02T03:04:05.5Z
  return config;
}

TEST_F(ConfigTest, SavesTheGoldenBytesWithPrivateModes) {
  std::string nested = isolated.home() + "/deep/er";
  isolated.env().set("XDG_CONFIG_HOME", nested);
  ASSERT_TRUE(saveCLIConfig(sampleConfig()));
  std::string file = nested + "/tarvel/config.json";
  EXPECT_EQ(*readWholeFile(file),
            "{\n"
            "  \"api_key\": \"sk_live_\\u003c1\\u003e\",\n"
            "  \"api_base_url\": \"https://api.example.test\",\n"
            "  \"platform_url\": \"https://example.test\",\n"
            "  \"logged_in_at\": \"2026-01-02T03:04:05.5Z\"\n"
            "}");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(nested + "/tarvel"), 0700u);
  EXPECT_EQ(modeOf(nested), 0700u);
  EXPECT_EQ(*configPath(), file);
}

TEST_F(ConfigTest, SavingOverAnOlderOpenFileMakesItPrivate) {
  isolated.writeConfig("{}");
  ASSERT_EQ(::chmod(isolated.configFile().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(isolated.configDir().c_str(), 0755), 0);
  ASSERT_TRUE(saveCLIConfig(sampleConfig()));
  EXPECT_EQ(modeOf(isolated.configFile()), 0600u);
  EXPECT_EQ(modeOf(isolated.configDir()), 0755u);  // an existing directory is left alone
  auto loaded = loadCLIConfig();
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->APIKey, "sk_live_<1>");
  EXPECT_EQ(loaded->APIBaseURL, "https://api.example.test");
  EXPECT_EQ(loaded->PlatformURL, "https://example.test");
  EXPECT_EQ(loaded->LoggedInAt, sampleConfig().LoggedInAt);
}

TEST_F(ConfigTest, ReadsLenientlyButRefusesABadLoginTime) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"api_key":"k"})", true},
      {R"({"API_KEY":"k","extra":[1],"logged_in_at":null})", true},
      {R"({"api_key":"k","logged_in_at":"2026-01-02T03:04:05+02:00"})", true},
      {R"({"api_key":"k","logged_in_at":"yesterday"})", false},
      {R"({"api_key":"k","logged_in_at":""})", false},
      {R"({"api_key":"k","logged_in_at":"2026-02-30T00:00:00Z"})", false},
      {R"({"api_key":"k","logged_in_at":17})", false},
      {R"({"api_key":7})", false},
      {R"(["api_key"])", false},
      {"{\"api_key\":", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    isolated.writeConfig(c.text);
    auto loaded = loadCLIConfig();
    EXPECT_EQ(loaded.ok(), c.ok);
    if (loaded) {
      EXPECT_EQ(loaded->APIKey, "k");
    }
  }
}

TEST_F(ConfigTest, RequestsUseAKeyOnlyFileAndIgnoreABrokenOne) {
  FakePlatform platform;
  platform.on("GET", "/v1/me", FakeReply{200, "me"});
  isolated.env().set("TARVEL_BASE_URL", platform.baseURL());

  isolated.writeConfig(R"({"api_key":"from-file"})");
  auto me = request("GET", "/v1/me");
  ASSERT_TRUE(me) << me.error().message();
  EXPECT_EQ(platform.requests().at(0).header("authorization"), "Bearer from-file");

  isolated.writeConfig(R"({"api_key":"from-file","logged_in_at":"yesterday"})");
  auto ignored = request("GET", "/v1/me");
  ASSERT_FALSE(ignored);
  EXPECT_EQ(ignored.error().message(), "run `orvanta login` or set TARVEL_API_KEY");
  EXPECT_EQ(platform.requestCount(), 1u);
}

TEST_F(ConfigTest, PathFromXdgConfigHomeElseHome) {
  const std::string home = isolated.home();
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  } cases[] = {
      {"/xdg/", home, "/xdg/tarvel/config.json"},
      {"relative/dir", home, home + "/.config/tarvel/config.json"},
      {"  ", home, home + "/.config/tarvel/config.json"},
      {{}, home + "/", home + "/.config/tarvel/config.json"},
      {"/xdg", {}, "/xdg/tarvel/config.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    c.xdg ? isolated.env().set("XDG_CONFIG_HOME", *c.xdg) : isolated.env().unset("XDG_CONFIG_HOME");
    c.home ? isolated.env().set("HOME", *c.home) : isolated.env().unset("HOME");
    auto path = configPath();
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(*path, c.expected);
  }
  isolated.env().set("XDG_CONFIG_HOME", "");
  isolated.env().unset("HOME");
  auto none = configPath();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "neither $XDG_CONFIG_HOME nor $HOME are defined");
  EXPECT_FALSE(saveCLIConfig(sampleConfig()));
  EXPECT_FALSE(loadCLIConfig());
}

}  // namespace
}  // namespace orvanta::cli
