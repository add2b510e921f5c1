/*
 * Tests the configuration file: how its path is chosen, its exact saved bytes and file modes,
 * lenient reading that still refuses a bad login time, refusal of files that are not small regular
 * files, and saving through a symbolic link. Each test uses the CommandTest fixture's environment,
 * home directory and fake platform.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "internal/cli/frame/client.h"
#include "internal/support/files.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::FakeReply;

// lstat reports a link's own mode rather than its target's. Only the permission bits are kept, and
// the result is 0 when the path cannot be examined.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class ConfigTest : public testing::CommandTest {};

cliConfig sampleConfig() {
  cliConfig config;
  // The angle brackets give the writer characters to escape, which the golden bytes below check.
  config.APIKey = "sk_live_<1>";
  config.APIBaseURL = "https://api.example.test";
  config.PlatformURL = "https://example.test";
  config.LoggedInAt = Timestamp{1767323045, 500000000};  // 2026-01-02T03:04:05.5Z
  return config;
}

TEST_F(ConfigTest, SavesTheGoldenBytesWithPrivateModes) {
  // The nested directories do not exist yet, so saving must create each level, and each gets mode
  // 0700.
  std::string nested = home() + "/deep/er";
  env.set("XDG_CONFIG_HOME", nested);
  ASSERT_TRUE(saveCLIConfig(env, sampleConfig()));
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
  EXPECT_EQ(*configPath(env), file);
}

// A file left at 0644 is tightened to 0600 on save, and the data read back matches what was saved.
TEST_F(ConfigTest, SavingOverAnOlderOpenFileMakesItPrivate) {
  writeConfig("{}");
  ASSERT_EQ(::chmod(configFile().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(configDir().c_str(), 0755), 0);
  ASSERT_TRUE(saveCLIConfig(env, sampleConfig()));
  EXPECT_EQ(modeOf(configFile()), 0600u);
  EXPECT_EQ(modeOf(configDir()), 0755u);  // an existing directory is left alone
  auto loaded = loadCLIConfig(env);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->APIKey, "sk_live_<1>");
  EXPECT_EQ(loaded->APIBaseURL, "https://api.example.test");
  EXPECT_EQ(loaded->PlatformURL, "https://example.test");
  EXPECT_EQ(loaded->LoggedInAt, sampleConfig().LoggedInAt);
}

TEST_F(ConfigTest, ReadsLenientlyButRefusesABadLoginTime) {
  // Upper-case API_KEY still fills APIKey, and unknown members and a null login time pass. A
  // present login time must be a real RFC 3339 moment: an offset is allowed, but a day that does
  // not exist, an empty text or a number is not. A wrongly typed key, a non-object or truncated
  // JSON also fails.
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
    writeConfig(c.text);
    auto loaded = loadCLIConfig(env);
    EXPECT_EQ(loaded.ok(), c.ok);
    // Only loads that succeed are checked for the key.
    if (loaded) {
      EXPECT_EQ(loaded->APIKey, "k");
    }
  }
}

// A file holding just a key serves requests; once it becomes unreadable its key is ignored and the
// request fails with the login hint before anything is sent.
TEST_F(ConfigTest, RequestsUseAKeyOnlyFileAndIgnoreABrokenOne) {
  env.unset("TARVEL_API_KEY");
  platform.on("GET", "/v1/me", FakeReply{200, "me"});

  writeConfig(R"({"api_key":"from-file"})");
  auto me = request(ctx, "GET", "/v1/me");
  ASSERT_TRUE(me) << me.error().message();
  EXPECT_EQ(platform.requests().at(0).header("authorization"), "Bearer from-file");

  writeConfig(R"({"api_key":"from-file","logged_in_at":"yesterday"})");
  auto ignored = request(ctx, "GET", "/v1/me");
  ASSERT_FALSE(ignored);
  EXPECT_EQ(ignored.error().message(), "run `orvanta login` or set TARVEL_API_KEY");
  EXPECT_EQ(platform.requestCount(), 1u);
}

// Each case must fail to load promptly instead of blocking on the FIFO or reading /dev/zero
// without end.
TEST_F(ConfigTest, AConfigurationThatIsNoSmallRegularFileIsUnreadable) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  } cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
      {"over 1 MiB",
       [](const std::string& path) {
         // 1 MiB of padding plus the surrounding JSON puts the file just over the 1 << 20 byte
         // limit.
         std::string big = R"({"api_key":"from-file","pad":")" + std::string(1 << 20, 'x') + "\"}";
         ASSERT_TRUE(writeFileAtomic(path, big, 0600));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is rebuilt each round so the previous case's file cannot linger.
    std::filesystem::remove_all(configDir());
    ASSERT_TRUE(makeDirectories(configDir(), 0700));
    c.make(configFile());
    EXPECT_FALSE(loadCLIConfig(env));

    // Looked up for the key: none is found.
    env.unset("TARVEL_API_KEY");
    auto noKey = request(ctx, "GET", "/v1/me");
    ASSERT_FALSE(noKey);
    EXPECT_EQ(noKey.error().message(), "run `orvanta login` or set TARVEL_API_KEY");

    // Looked up for the base URL only: the default one is asked.
    env.set("TARVEL_API_KEY", "k");
    env.unset("TARVEL_BASE_URL");
    (void)request(ctx, "GET", "/v1/me");
    // With TARVEL_BASE_URL unset and the file unreadable, the build's default base URL is asked;
    // the next line restores the fake platform for the following case.
    EXPECT_EQ(platform.urls().back(), defaultBaseURL() + "/v1/me");
    env.set("TARVEL_BASE_URL", platform.baseURL());
  }
}

// Saving writes through the link into its target, keeps the link in place and gives the target
// mode 0600.
TEST_F(ConfigTest, SavingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
  const std::string dotfiles = home() + "/dotfiles/tarvel";
  ASSERT_TRUE(makeDirectories(dotfiles, 0700));
  ASSERT_TRUE(writeFileAtomic(dotfiles + "/config.json", R"({"api_key":"old-key"})", 0600));
  ASSERT_TRUE(makeDirectories(configDir(), 0700));
  ASSERT_EQ(::symlink((dotfiles + "/config.json").c_str(), configFile().c_str()), 0);

  ASSERT_TRUE(saveCLIConfig(env, sampleConfig()));
  EXPECT_TRUE(std::filesystem::is_symlink(configFile()));
  auto stored = readWholeFile(dotfiles + "/config.json");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find("old-key"), std::string::npos);
  EXPECT_EQ(loadCLIConfig(env)->APIKey, "sk_live_<1>");
  EXPECT_EQ(modeOf(dotfiles + "/config.json"), 0600u);
}

TEST_F(ConfigTest, PathFromXdgConfigHomeElseHome) {
  const std::string homeDir = home();
  // A trailing slash is trimmed, and a relative or blank XDG_CONFIG_HOME falls back to
  // $HOME/.config. A slash after HOME is trimmed, and an absolute XDG_CONFIG_HOME needs no HOME at
  // all.
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  } cases[] = {
      {"/xdg/", homeDir, "/xdg/tarvel/config.json"},
      {"relative/dir", homeDir, homeDir + "/.config/tarvel/config.json"},
      {"  ", homeDir, homeDir + "/.config/tarvel/config.json"},
      {{}, homeDir + "/", homeDir + "/.config/tarvel/config.json"},
      {"/xdg", {}, "/xdg/tarvel/config.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)"));
    c.xdg ? env.set("XDG_CONFIG_HOME", *c.xdg) : env.unset("XDG_CONFIG_HOME");
    c.home ? env.set("HOME", *c.home) : env.unset("HOME");
    auto path = configPath(env);
    ASSERT_TRUE(path) << path.error().message();
    EXPECT_EQ(*path, c.expected);
  }
  // An empty XDG_CONFIG_HOME with no HOME leaves no path at all, so loading and saving both fail.
  env.set("XDG_CONFIG_HOME", "");
  env.unset("HOME");
  auto none = configPath(env);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "neither $XDG_CONFIG_HOME nor $HOME are defined");
  EXPECT_FALSE(saveCLIConfig(env, sampleConfig()));
  EXPECT_FALSE(loadCLIConfig(env));
}

}  // namespace
}  // namespace orvanta::cli
