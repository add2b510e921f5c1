/*
 * Tests of the device login run it against an in-memory platform that serves scripted replies to
 * the start and poll requests. They then check the requests sent, the text on the two console
 * streams, the browser calls, the clock's sleeps and the saved config. LoginTest calls login
 * in-process through a Context whose clock is a RecordingClock, so the poll loop never really
 * waits and every sleep can be compared. LoginBinaryTest runs the CLI through CLIRunner with a
 * shell script named xdg-open first on PATH, to see the argument it receives and the file and
 * permissions a following whoami relies on. BrowserURL checks isBrowserURL on its own.
 */
#include "internal/cli/frame/login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "internal/cli/frame/client.h"
#include "internal/support/console.h"
#include "internal/support/files.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_clock.h"
#include "internal/testsupport/fake_platform.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using testing::FakeClock;
using namespace std::chrono_literals;
using orvanta::testing::CLIRunner;
using orvanta::testing::FakePlatform;
using orvanta::testing::FakeReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The poll target carries the device_code that startBody sends, so a scripted poll reply is only
// reached when the login polls with the code from the start reply.
const char* const startPath = "/api/cli/login/start";
const char* const pollPath = "/api/cli/login/poll?device_code=dev-1";

// A start reply with fixed device and user codes; extra supplies the timing members, a 30 s expiry
// and a 1 s interval by default, and tests pass other text to change or drop them.
std::string startBody(const std::string& extra = R"("expires_in":30,"interval":1)") {
  return R"({"device_code":"dev-1","user_code":"ABCD-EFGH","verification_uri":"https://verify.test/device",)" +
         extra + "}";
}

FakeReply ok(std::string body) { return FakeReply{200, std::move(body), {}, {}}; }

// A fake clock that remembers every sleep of the poll loop.
class RecordingClock final : public Clock {
 public:
  TimePoint now() override { return clock_.now(); }
  // Each sleep is recorded cut to whole seconds before the inner fake clock advances, so tests
  // compare with values such as 2s exactly; a 1.5 s sleep would be recorded as 1s.
  void sleep(Duration d) override {
    sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
    clock_.sleep(d);
  }
  Timestamp wallTime() override { return clock_.wallTime(); }
  void setWallTime(Timestamp start) { clock_.setWallTime(start); }
  std::vector<std::chrono::seconds> sleeps;

 private:
  FakeClock clock_;
};

// In-process login against the in-memory platform, with a temporary home.
class LoginTest : public testing::CommandTest {
 protected:
  // Every in-process login gets the platform's URL and --no-open, so no browser call happens
  // unless a test builds its own words; the extra flags follow these.
  Status runLogin(std::vector<std::string> extra = {}) {
    Words words = {"--platform-url", platform.baseURL(), "--no-open"};
    words.insert(words.end(), extra.begin(), extra.end());
    return login(loginCtx, words);
  }

  // Failed logins must leave no config behind, and any file there counts, whatever it holds.
  bool configSaved() const { return std::filesystem::exists(configFile()); }
  // Only requests to the poll target count, so the start request never adds to the result.
  std::size_t pollCount() const {
    std::size_t n = 0;
    for (const auto& r : platform.requests()) n += r.target == pollPath;
    return n;
  }

  RecordingClock recording;
  // Built from the fixture's parts but with recording as the clock, so the poll loop's sleeps are
  // recorded and take no real time.
  Context loginCtx{console, recording,  env, platform, systemProcessRunner(),
                   browser, interrupts, heap};
};

TEST_F(LoginTest, StartRequestCarriesNoCredentialsAndNoBody) {
  env.set("TARVEL_API_KEY", "secret-key");
  env.set("TARVEL_IDEMPOTENCY_KEY", "fixed");
  platform.on("POST", startPath, ok(startBody()));
  // The poll answers expired, so the login fails right after one poll and exactly two requests
  // remain to inspect.
  platform.on("GET", pollPath, ok(R"({"status":"expired"})"));
  // A trailing slash on the flag must not double the slash of the path.
  Status s = login(loginCtx, Words{"--platform-url", platform.baseURL() + "//", "--no-open"});
  ASSERT_FALSE(s.ok());

  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& start = requests[0];
  EXPECT_EQ(start.method, "POST");
  EXPECT_EQ(start.target, startPath);
  EXPECT_FALSE(start.hasHeader("authorization"));
  EXPECT_FALSE(start.hasHeader("idempotency-key"));
  EXPECT_FALSE(start.hasHeader("content-type"));
  EXPECT_EQ(start.body, "");
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, pollPath);
  EXPECT_FALSE(requests[1].hasHeader("authorization"));
}

TEST_F(LoginTest, PrintsTheVerificationURLAndCodeOnStandardError) {
  platform.on("POST", startPath, ok(startBody()));
  platform.on("GET", pollPath, ok(R"({"status":"approved","api_key":"k1"})"));
  ASSERT_TRUE(runLogin().ok());
  // The instructions go to standard error so that standard output holds only the one success line
  // checked next.
  EXPECT_EQ(console.stderrText(),
            "Open this URL to authorize the CLI:\n\n  https://verify.test/device\n\nCode: "
            "ABCD-EFGH\n\n");
  EXPECT_EQ(console.stdoutText(), "Logged in. Orvanta CLI is ready.\n");
}

TEST_F(LoginTest, TerminalControlsInTheCodeAndURLAreShownEscaped) {
  platform.on("POST", startPath,
              ok(R"({"device_code":"dev-1","user_code":"\u001b[2JAB\u009b1m","verification_uri":)"
                 R"("https://verify.test/\u001b]0;title\u0007"})"));
  platform.on("GET", pollPath, ok(R"({"status":"approved","api_key":"k1"})"));
  ASSERT_TRUE(runLogin().ok());
  EXPECT_EQ(console.stderrText(),
            "Open this URL to authorize the CLI:\n\n  https://verify.test/\\u001b]0;title\\u0007"
            "\n\nCode: \\u001b[2JAB\\u009b1m\n\n");
}

TEST_F(LoginTest, RequestTimeoutSettingDoesNotApplyToTheLogin) {
  env.set("TARVEL_REQUEST_TIMEOUT", "50ms");
  platform.on("POST", startPath, ok(startBody()));
  platform.on("GET", pollPath, ok(R"({"status":"approved","api_key":"k1"})"));
  Status s = runLogin();
  EXPECT_TRUE(s.ok()) << s.error().message();
  // A 50 ms request timeout in the environment must not shorten the login's calls: the start and
  // the poll each expect a 30 s timeout.
  EXPECT_THAT(platform.timeouts(), ElementsAre(30s, 30s));
}

TEST_F(LoginTest, OpensOnlyABrowserURLUnlessTold) {
  platform.on("POST", startPath, ok(startBody()));
  platform.on("GET", pollPath, ok(R"({"status":"approved","api_key":"k1"})"));
  ASSERT_TRUE(login(loginCtx, Words{"--platform-url", platform.baseURL()}));
  EXPECT_THAT(browser.opened, ElementsAre("https://verify.test/device"));
  // With --no-open the second login leaves the list of opened URLs at the one entry from the first
  // login.
  ASSERT_TRUE(login(loginCtx, Words{"--platform-url", platform.baseURL(), "--no-open"}));
  EXPECT_EQ(browser.opened.size(), 1u);
}

// The browser is asked synchronously, so once the command has returned
// nothing more can open it.
TEST_F(LoginTest, NoOpenAndForeignSchemesLeaveTheBrowserAlone) {
  // Every case must end with the expired error, with the URI still shown on standard error and no
  // browser call: the first because of --no-open, the other two because the scheme is not http or
  // https.
  struct Case {
    std::string uri;
    bool noOpen;
  } cases[] = {
      {"https://verify.test/device", true},
      {"ftp://x.test/d", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    // The console is replaced per case so the stderr check sees only this case's output.
    console = CapturedConsole();
    Words words = {"--platform-url", platform.baseURL()};
    if (c.noOpen) words.push_back("--no-open");
    // This start reply has no user_code and no expires_in, yet the login is expected to show the
    // URI and poll.
    platform.on(
        "POST", startPath,
        ok(R"({"device_code":"dev-1","verification_uri":")" + c.uri + R"(","interval":1})"));
    platform.on("GET", pollPath, ok(R"({"status":"expired"})"));
    Status s = login(loginCtx, words);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), "login expired; run orvanta login again");
    EXPECT_THAT(console.stderrText(), HasSubstr("  " + c.uri + "\n"));
    EXPECT_THAT(browser.opened, ElementsAre());
  }
}

// The stamp is the clock's time of day at the approval: the start plus the
// one interval slept before the approving poll.
TEST_F(LoginTest, StampsTheLoginWithTheClocksTimeOfDay) {
  recording.setWallTime(Timestamp{1767323045, 500000000});  // 2026-01-02T03:04:05.5Z
  platform.on("POST", startPath, ok(startBody()));
  platform.on("GET", pollPath, ok(R"({"status":"approved","api_key":"k1"})"));
  ASSERT_TRUE(runLogin().ok());
  // Exactly one 1 s sleep precedes the approving poll, so the stamp is the start wall time plus 1
  // s, and it is saved in RFC 3339 form with the half second kept.
  EXPECT_THAT(recording.sleeps, ElementsAre(1s));
  auto config = loadCLIConfig(env);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->LoggedInAt, (Timestamp{1767323046, 500000000}));
  auto saved = readWholeFile(configFile());
  ASSERT_TRUE(saved.ok());
  EXPECT_THAT(*saved, HasSubstr("\"logged_in_at\": \"2026-01-02T03:04:06.5Z\"\n"));
}

TEST_F(LoginTest, StartRepliesThatCannotBeUsed) {
  struct Case {
    FakeReply reply;
    std::string error;  // empty: any error
  } cases[] = {
      {ok(R"({"device_code":"dev-1","verification_uri":""})"),
       "platform login response was missing device_code or verification_uri"},
      {ok(R"({"verification_uri":"https://v.test"})"),
       "platform login response was missing device_code or verification_uri"},
      {ok("null"), "platform login response was missing device_code or verification_uri"},
      {ok("not json"), ""},
      {ok(R"({"device_code":7,"verification_uri":"https://v.test"})"), ""},
      {FakeReply{503, "down for maintenance\n", {}, {}},
       "platform request failed with status 503: down for maintenance"},
  };
  // Each reply must end the login after the start request alone and save no config; cases with an
  // empty expected error take their message from the JSON parser or decoder.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    // Requests are cleared per case so that requestCount sees only this case's start request.
    platform.clearRequests();
    platform.on("POST", startPath, c.reply);
    Status s = runLogin();
    ASSERT_FALSE(s.ok());
    if (!c.error.empty()) {
      EXPECT_EQ(s.error().message(), c.error);
    }
    EXPECT_EQ(platform.requestCount(), 1u);  // no poll
    EXPECT_FALSE(configSaved());
  }
}

// Each case lists its poll replies in order. Lowercase pending keeps polling, while "Pending" is
// an unknown status that fails with its quoted text, or with the reply's message when it has one.
// An empty object fails with status "". A key of only whitespace counts as missing. A 500 after a
// pending ends with the trimmed body.
TEST_F(LoginTest, PollOutcomes) {
  struct Case {
    std::vector<FakeReply> polls;
    std::string error;
    std::size_t polled;
  } cases[] = {
      {{ok(R"({"status":"expired"})")}, "login expired; run orvanta login again", 1},
      {{ok(R"({"status":"pending"})"), ok(R"({"status":"Pending"})")},
       "login failed with status \"Pending\"",
       2},
      {{ok(R"({"status":"Pending","message":"ask again later"})")}, "ask again later", 1},
      {{ok(R"({"status":"denied","message":"the user declined"})")}, "the user declined", 1},
      {{ok(R"({})")}, "login failed with status \"\"", 1},
      {{ok(R"({"status":"approved","api_key":""})")},
       "approved login did not include an API key",
       1},
      {{ok(R"({"status":"approved","api_key":" \t\n "})")},
       "approved login did not include an API key",
       1},
      {{ok(R"({"status":"pending"})"), FakeReply{500, " boom \n", {}, {}}},
       "platform request failed with status 500: boom",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Cleared per case so that pollCount counts only this case's polls.
    platform.clearRequests();
    platform.on("POST", startPath, ok(startBody()));
    platform.on("GET", pollPath, c.polls);
    Status s = runLogin();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().message(), c.error);
    EXPECT_EQ(pollCount(), c.polled);
    EXPECT_FALSE(configSaved());
    // No failing outcome may print the success line.
    EXPECT_EQ(console.stdoutText(), "");
  }
}

TEST_F(LoginTest, PollReplyThatIsNotJSONEndsTheLogin) {
  platform.on("POST", startPath, ok(startBody()));
  // A poll reply that is not JSON stops the loop at the first poll; it is not treated as pending.
  platform.on("GET", pollPath, ok("<html>"));
  Status s = runLogin();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(pollCount(), 1u);
}

TEST_F(LoginTest, PassesBeginEveryIntervalUntilTheExpiry) {
  platform.on("POST", startPath, ok(startBody(R"("expires_in":5,"interval":2)")));
  platform.on("GET", pollPath, ok(R"({"status":"pending"})"));
  Status s = runLogin();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "login timed out; run orvanta login again");
  // Passes at 0, 2 and 4 s each sleep 2 s and poll; the pass at 6 s times out.
  EXPECT_THAT(recording.sleeps, ElementsAre(2s, 2s, 2s));
  EXPECT_EQ(pollCount(), 3u);
}

TEST_F(LoginTest, MissingOrZeroTimingsUseTheDefaults) {
  // The extra text replaces both default timings, so expires_in is absent here and interval is
  // zero; both must fall back to the defaults.
  platform.on("POST", startPath, ok(startBody(R"("interval":0)")));
  platform.on("GET", pollPath, ok(R"({"status":"pending"})"));
  Status s = runLogin();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "login timed out; run orvanta login again");
  EXPECT_EQ(pollCount(), 300u);  // every 2 s for 600 s
  EXPECT_EQ(recording.sleeps.size(), 300u);
  EXPECT_EQ(recording.sleeps.front(), 2s);
}

TEST_F(LoginTest, HugeTimingsAreClampedToOneDay) {
  platform.on("POST", startPath,
              ok(startBody(R"("expires_in":9223372036854775807,"interval":4000000000000000000)")));
  platform.on("GET", pollPath, ok(R"({"status":"pending"})"));
  Status s = runLogin();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "login timed out; run orvanta login again");
  // Both values exceed a day, so both are clamped to 86400 s: the first pass sleeps one whole day
  // and polls once, and the next pass finds the expiry reached.
  EXPECT_THAT(recording.sleeps, ElementsAre(std::chrono::seconds(86400)));
  EXPECT_EQ(pollCount(), 1u);
}

TEST_F(LoginTest, StoredBaseURLChoice) {
  // The cases set the precedence of the stored base URL. The approving reply's api_base_url beats
  // --api-base-url, the flag beats the environment, and the environment beats defaultBaseURL().
  // Trailing slashes, even doubled ones, are dropped.
  struct Case {
    std::string replyBaseURL;
    std::vector<std::string> flags;
    std::optional<std::string> envBaseURL;
    std::string stored;
  } cases[] = {
      {"https://api.reply.test/",
       {"--api-base-url", "https://flag.test"},
       std::nullopt,
       "https://api.reply.test"},
      {"", {"--api-base-url", "https://flag.test//"}, "https://env.test", "https://flag.test"},
      {"", {}, "https://env.test/", "https://env.test"},
      {"", {}, std::nullopt, defaultBaseURL()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The variable is set or unset in every case, so a value from an earlier case never carries
    // over.
    if (c.envBaseURL) {
      env.set("TARVEL_BASE_URL", *c.envBaseURL);
    } else {
      env.unset("TARVEL_BASE_URL");
    }
    // The key has blanks at both ends: a key of only blanks is refused in PollOutcomes, but
    // surrounding blanks must survive into the config.
    std::string approved = R"({"status":"approved","api_key":" key with blanks ")";
    if (!c.replyBaseURL.empty()) approved += R"(,"api_base_url":")" + c.replyBaseURL + "\"";
    platform.on("POST", startPath, ok(startBody()));
    platform.on("GET", pollPath, ok(approved + "}"));
    ASSERT_TRUE(runLogin(c.flags).ok());
    auto config = loadCLIConfig(env);
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->APIKey, " key with blanks ");  // stored exactly as received
    EXPECT_EQ(config->APIBaseURL, c.stored);
    EXPECT_EQ(config->PlatformURL, platform.baseURL());
  }
}

TEST(BrowserURL, OnlyHTTPAndHTTPsAreOpened) {
  // Only the scheme's letter case is forgiven; a leading blank, an embedded newline, a
  // scheme-relative or bare host, and a lookalike scheme such as httpx are all refused.
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://verify.test/device", true},
      {"http://127.0.0.1:8080/x", true},
      {"HTTPS://VERIFY.TEST/", true},
      {"HtTp://x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://x", false},
      {"//verify.test/device", false},
      {" https://verify.test", false},
      {"https://verify.test/\nnext", false},
      {"httpx://verify.test", false},
      {"verify.test", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isBrowserURL(c.url), c.opened) << c.url;
}

// The whole login through the binary: the browser opener, the stored file
// and a whoami that works from that file alone.
class LoginBinaryTest : public ::testing::Test {
 protected:
  // The script writes each argument in brackets to a temporary file and then renames it into
  // place, so a reader never sees a half-written record. It also prints to both streams, so the
  // test can show that the login hides the opener's output.
  LoginBinaryTest() {
    bin_ = runner.home() + "/fakebin";
    std::filesystem::create_directories(bin_);
    recordFile_ = runner.home() + "/opener-args";
    std::string opener = bin_ + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '[%s]' \"$a\"; done > " << recordFile_
                          << ".tmp\nmv " << recordFile_ << ".tmp " << recordFile_
                          << "\necho opener chatter on stdout\necho opener chatter on stderr >&2\n";
    ::chmod(opener.c_str(), 0755);
    // The fake bin directory comes first on PATH so the script is found before any real opener.
    runner.setEnv("PATH", bin_ + ":/usr/bin:/bin");
  }

  // Polls the record every 10 ms for up to 3000 tries, about 30 s, because the opener runs as a
  // separate process whose file may appear only later; an empty result means it never ran.
  std::string waitForOpenerRecord() const {
    for (int i = 0; i < 3000; ++i) {
      if (auto text = readWholeFile(recordFile_)) return *text;
      std::this_thread::sleep_for(10ms);
    }
    return "";
  }

  FakePlatform platform;
  CLIRunner runner;
  std::string bin_, recordFile_;
};

TEST_F(LoginBinaryTest, LoginStoresTheKeyAndWhoamiUsesIt) {
  // The URL holds a blank and an ampersand, which a shell would split or act on; the bracketed
  // record must show the whole URL as one argument.
  const std::string verify = platform.baseURL() + "/device?code=AB CD&next=1";
  platform.on("POST", startPath,
              ok(R"({"device_code":"dev-1","verification_uri":")" + verify +
                 R"(","expires_in":30,"interval":1})"));
  // The first poll is pending, so the program waits one interval before the approval; the reply's
  // base URL ends in a slash that must not be stored.
  platform.on(
      "GET", pollPath,
      std::vector<FakeReply>{ok(R"({"status":"pending"})"),
                             ok(R"({"status":"approved","api_key":"key-123","api_base_url":")" +
                                platform.baseURL() + R"(/"})")});
  auto login = runner.run({"login", "--platform-url", platform.baseURL()});
  ASSERT_EQ(login.exitStatus, 0) << login.stderrText;
  EXPECT_EQ(login.stdoutText, "Logged in. Orvanta CLI is ready.\n");
  EXPECT_THAT(login.stderrText, HasSubstr("Open this URL to authorize the CLI:\n\n  " + verify));
  EXPECT_THAT(login.stderrText, Not(HasSubstr("chatter")));
  EXPECT_EQ(waitForOpenerRecord(), "[" + verify + "]");  // one argument, no shell

  auto saved = readWholeFile(runner.configFile());
  ASSERT_TRUE(saved.ok());
  // QuoteMeta escapes the regex characters in the URL. The pattern fixes the member order, the
  // two-blank indent and a UTC stamp with up to nine fraction digits.
  const std::string url = RE2::QuoteMeta(platform.baseURL());
  const RE2 shape(
      "\\{\n  \"api_key\": \"key-123\",\n  \"api_base_url\": \"" + url +
      "\",\n  \"platform_url\": \"" + url +
      "\",\n  \"logged_in_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{1,9})?Z\"\n\\}");
  EXPECT_TRUE(RE2::FullMatch(*saved, shape)) << *saved;
  // The config holds the API key, so the file must be readable by its owner alone and its
  // directory closed to others.
  struct stat info;
  ASSERT_EQ(::stat(runner.configFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(runner.configDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const std::string whoamiBody = R"({"data":{"auth_type":"api_key","account_id":"acct_1"}})";
  platform.on("GET", "/v1/auth/whoami", ok(whoamiBody));
  // Requests are cleared after the login so the two whoami runs are the only ones counted; the
  // first must send the saved key as a bearer token.
  platform.clearRequests();
  auto text = runner.run({"whoami"});
  ASSERT_EQ(text.exitStatus, 0) << text.stderrText;
  EXPECT_EQ(text.stdoutText, "Orvanta account\n  auth: api_key\n  account: acct_1\n");
  auto json = runner.run({"whoami", "--json"});
  // With --json the body comes out unchanged plus a newline, while the plain form shows only the
  // chosen fields.
  EXPECT_EQ(json.stdoutText, whoamiBody + "\n");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("authorization"), "Bearer key-123");
}

}  // namespace
}  // namespace orvanta::cli
