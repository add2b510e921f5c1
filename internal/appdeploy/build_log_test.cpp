/*
 * Tests the budgeted, redacting build log through a RecordingLog that keeps each line passed on.
 * The budget tests compare recorded stream and message pairs after messages sent in order. The
 * redaction tests check which entries yield values, how messages are rewritten, and the
 * sensitive-name rule.
 */
#include "internal/appdeploy/build_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/testsupport/recording_log.h"

namespace orvanta::appdeploy {
namespace {

using ::testing::ElementsAre;
using testing::LogLine;
using testing::RecordingLog;

const std::string notice(buildLogTruncatedNotice);

// In the first case 6 bytes pass, leaving 4, so "bbbbbb" is cut to "bbbb" with the notice and
// "cccccc" is dropped without a second notice; in the second, "b" finds nothing left and yields
// only the notice.
TEST(BuildLogBudget, PassesCutsAndThenStops) {
  struct Case {
    const char* name;
    std::int64_t budget;
    std::vector<std::string> messages;
    std::vector<LogLine> expected;
  } cases[] = {
      {"six and six in ten",
       10,
       {"aaaaaa", "bbbbbb", "cccccc"},
       {{"stdout", "aaaaaa"}, {"stdout", "bbbb"}, {"system", notice}}},
      {"ten then one",
       10,
       {"aaaaaaaaaa", "b", "c"},
       {{"stdout", "aaaaaaaaaa"}, {"system", notice}}},
      {"exactly the budget passes whole", 3, {"abc"}, {{"stdout", "abc"}}},
      {"a multi-byte character may be split",
       2,
       {"h\xc3\xa9"},
       {{"stdout", "h\xc3"}, {"system", notice}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog record;
    BuildLog log = limitedRedactedBuildLog(record.log(), c.budget, {});
    for (const auto& m : c.messages) log("stdout", m);
    EXPECT_EQ(record.lines(), c.expected);
  }
}

// Four 1 MiB chunks fill 4194304 exactly and all pass; the one-byte message after them yields only
// the notice.
TEST(BuildLogBudget, BelowOneMeansFourMebibytes) {
  RecordingLog record;
  BuildLog log = limitedRedactedBuildLog(record.log(), 0, {});
  std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 4; ++i) log("stdout", chunk);
  EXPECT_EQ(record.lines().size(), 4u);
  log("stdout", "y");
  EXPECT_THAT(record.lines().back(), (LogLine{"system", notice}));
}

TEST(BuildLogBudget, AbsentInnerLogStaysAbsent) {
  EXPECT_FALSE(static_cast<bool>(limitedRedactedBuildLog(BuildLog(), 10, {})));
}

TEST(BuildLogRedaction, HidesValuesOfSensitiveNames) {
  std::vector<std::string> env = {
      "HOME=/home/someone-long",    // not sensitive
      "github_token=ghp_12345678",  // lower case counts
      "MY_API_KEY_X=key-abcdefgh",  // the word anywhere in the name
      "SHORT_SECRET=1234567",       // 7 bytes: left alone
      "NOEQUALS_TOKEN",             // no value
      "DB_PASSWORD=p@ss=word!",     // split at the first "="
  };
  struct Case {
    const char* message;
    const char* expected;
  } cases[] = {
      {"clone with ghp_12345678 twice ghp_12345678", "clone with [redacted] twice [redacted]"},
      {"key-abcdefgh and p@ss=word!", "[redacted] and [redacted]"},
      {"home is /home/someone-long, code 1234567", "home is /home/someone-long, code 1234567"},
      {"", ""},
  };
  // /home/someone-long stays because HOME is no sensitive name, and 1234567 stays because it is
  // too short; an empty message comes back empty.
  auto values = sensitiveEnvValues(env);
  EXPECT_THAT(values, ElementsAre("ghp_12345678", "key-abcdefgh", "p@ss=word!"));
  for (const auto& c : cases) {
    EXPECT_EQ(redactSecretValues(c.message, values), c.expected) << c.message;
  }
}

TEST(BuildLogRedaction, WrapperRedactsBeforeCountingTheBudget) {
  RecordingLog record;
  // The raw line and the redacted line are both 15 bytes, so either would be cut; the expected
  // "curl [redacted" shows that the cut applies to the redacted text.
  BuildLog log = limitedRedactedBuildLog(record.log(), 14, {"AUTH_HEADER=abcdefghij"});
  log("command", "curl abcdefghij");  // "curl [redacted]" is 15 bytes
  EXPECT_THAT(record.lines(),
              ElementsAre(LogLine{"command", "curl [redacted"}, LogLine{"system", notice}));
}

TEST(BuildLogRedaction, SensitiveNameRule) {
  // OAUTH matches through AUTH, and " x_secret " is trimmed and upper-cased; APIKEY and KEY
  // contain no listed word.
  for (const char* name : {"TOKEN", " x_secret ", "Password", "PRIVATE_X", "API_KEY",
                           "AWS_ACCESS_KEY", "SESSION_ID", "OAUTH"}) {
    EXPECT_TRUE(looksSensitiveEnvKey(name)) << name;
  }
  for (const char* name : {"HOME", "PATH", "APIKEY", "KEY", ""}) {
    EXPECT_FALSE(looksSensitiveEnvKey(name)) << name;
  }
}

}  // namespace
}  // namespace orvanta::appdeploy
