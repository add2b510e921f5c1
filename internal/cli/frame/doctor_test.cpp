/*
 * Tests the doctor command at two levels. splitVersion and compareVersionStrings are called
 * directly on strings, and the whole command is run as the built binary through CLIRunner, with
 * environment variables for the npm latest version, the launcher's package variables, the skip
 * switch and the base URL. DoctorNPMTest puts a fake npm script first on PATH and clears the
 * override and skip variables, so the real lookup runs against scripts that print, fail, hang or
 * flood. The last test calls doctor in-process with a ProcessRunner that fires the interrupt it
 * was handed, and checks that the command stops with an error and prints nothing.
 */
#include "internal/cli/frame/doctor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>

#include "internal/cli/frame/client.h"
#include "internal/support/files.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::CLIOutcome;
using orvanta::testing::CLIRunner;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// splitVersion gives this value for a digit run too large for 64 bits; both the 26-digit run and
// one past the maximum map to it.
constexpr std::int64_t saturated = std::numeric_limits<std::int64_t>::max();

// In the cases below this warning appears exactly when KELBRIN_NPM_PACKAGE_ROOT is unset, whatever
// the package version is, and it never makes ok false on its own.
const std::string wrapperWarning =
    "CLI was not launched through the npm orvanta wrapper; if an agent is bootstrapping, prefer "
    "`npm install orvanta@latest --prefer-online` then `./node_modules/.bin/orvanta`";

// Each dot-separated piece yields one number, taken only from its first digit run: "x12y34" gives
// 12 and "b" gives 0. The empty middle piece of "1..2" gives 0, and the empty string is a single
// piece, hence {0}. A leading "v", blanks and a trailing newline are skipped because they are not
// digits, so "  0.1.34\n" still gives 0, 1, 34.
TEST(DoctorVersions, SplitVersion) {
  struct Case {
    const char* text;
    std::vector<std::int64_t> numbers;
  } cases[] = {
      {"v1.2.3-beta", {1, 2, 3}},
      {"1.2.3rc1", {1, 2, 3}},
      {"1..2", {1, 0, 2}},
      {"", {0}},
      {"  0.1.34\n", {0, 1, 34}},
      {"x12y34.b", {12, 0}},
      {"99999999999999999999999999.1", {saturated, 1}},
      {"9223372036854775807.9223372036854775808", {saturated, saturated}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(splitVersion(c.text), ElementsAreArray(c.numbers)) << c.text;
  }
}

// Each case is checked both ways round, so the order must be antisymmetric. Missing trailing
// pieces count as 0, so 0.1.34 equals 0.1.34.0. Pieces compare as numbers, so 34 is above 4. The
// empty string is {0} and ranks below 0.1.34. The oversized last piece saturates, so it still
// ranks above 34.
TEST(DoctorVersions, CompareVersionStrings) {
  struct Case {
    const char* left;
    const char* right;
    int order;
  } cases[] = {
      {"0.1.34", "0.1.34", 0},
      {"0.1.34", "0.1.34.0", 0},
      {"0.1.34", "0.1.40", -1},
      {"0.1.34", "0.1.4", 1},
      {"0.1.34", "v0.1.34", 0},
      {"0.1.34", "0.2", -1},
      {"1", "0.9.9", 1},
      {"0.1.34", "", 1},
      {"0.1.34", "0.1.99999999999999999999999", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compareVersionStrings(c.left, c.right), c.order) << c.left << " vs " << c.right;
    EXPECT_EQ(compareVersionStrings(c.right, c.left), -c.order) << c.right << " vs " << c.left;
  }
}

// A parse failure is recorded as a test failure without aborting. An empty JSON comes back, so the
// later checks fail on their own values.
JSON parseOutput(const CLIOutcome& outcome) {
  auto parsed = parseJSON(outcome.stdoutText);
  EXPECT_TRUE(parsed.ok()) << outcome.stdoutText;
  return parsed.ok() ? *parsed : JSON();
}

// Keys come in the object's own iteration order, so the ElementsAre checks below pin the order of
// members as well as which ones were written.
std::vector<std::string> keysOf(const JSON& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Each case runs doctor three ways on one runner: with --json, with --json and --require-latest,
// and as text with --require-latest. ok is false when npm latest is newer, or when the package
// version differs from the bundled 0.1.34 as text; "v0.1.34" fails even though it compares equal
// as a version. A latest of " 0.1.34 " is trimmed and counts as the same release, and an older
// latest raises no warning.
TEST(Doctor, ChecksAgainstTheGivenLatestVersionAndTheLauncher) {
  struct Case {
    const char* name;
    std::optional<std::string> latest, packageVersion, packageRoot, skip;
    bool ok;
    std::vector<std::string> warnings;
  } cases[] = {
      {"newer release",
       "0.1.40",
       "0.1.34",
       "/pkg",
       std::nullopt,
       false,
       {"this CLI is 0.1.34, but npm latest is 0.1.40"}},
      {"same release", " 0.1.34 ", "0.1.34", "/pkg", std::nullopt, true, {}},
      {"older release", "0.1.3", "0.1.34", "/pkg", std::nullopt, true, {}},
      {"blank latest, npm skipped", "  ", "0.1.34", "/pkg", "1", true, {}},
      {"package version compared exactly",
       "0.1.34",
       "v0.1.34",
       "/pkg",
       std::nullopt,
       false,
       {"npm package version v0.1.34 does not match bundled CLI version 0.1.34"}},
      {"not through the launcher",
       "0.1.34",
       std::nullopt,
       std::nullopt,
       std::nullopt,
       true,
       {wrapperWarning}},
      {"everything wrong",
       "1.0.0",
       "0.1.0",
       std::nullopt,
       std::nullopt,
       false,
       {"this CLI is 0.1.34, but npm latest is 1.0.0",
        "npm package version 0.1.0 does not match bundled CLI version 0.1.34", wrapperWarning}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLIRunner runner;
    runner.setEnv("KELBRIN_DOCTOR_LATEST_VERSION", c.latest);
    runner.setEnv("KELBRIN_NPM_PACKAGE_VERSION", c.packageVersion);
    runner.setEnv("KELBRIN_NPM_PACKAGE_ROOT", c.packageRoot);
    // Left at the runner's default otherwise. DoctorNPMTest has to clear this variable to reach a
    // real lookup, so the runner skips npm unless told not to.
    if (c.skip) runner.setEnv("KELBRIN_DOCTOR_SKIP_NPM", c.skip);

    auto json = runner.run({"doctor", "--json"});
    EXPECT_EQ(json.exitStatus, 0) << json.stderrText;
    JSON out = parseOutput(json);
    // The envelope holds exactly success and then data, and success mirrors data.ok.
    EXPECT_THAT(keysOf(out), ElementsAre("success", "data"));
    EXPECT_EQ(out["success"], c.ok);
    EXPECT_EQ(out["data"]["ok"], c.ok);
    std::vector<std::string> warnings;
    if (out["data"].contains("warnings")) {
      warnings = out["data"]["warnings"].get<std::vector<std::string>>();
    }
    EXPECT_EQ(warnings, c.warnings);

    // Without --require-latest the exit is 0 even when ok is false. With it, the same JSON is
    // printed first, and only then does the command fail with status 1 and a one-line error.
    auto strictJSON = runner.run({"doctor", "--require-latest", "--json"});
    EXPECT_EQ(strictJSON.stdoutText, json.stdoutText);  // printed in full before failing
    EXPECT_EQ(strictJSON.exitStatus, c.ok ? 0 : 1);
    EXPECT_EQ(strictJSON.stderrText, c.ok ? "" : "orvanta: orvanta doctor failed\n");

    // In text form, a failed check adds the update instructions to the error line.
    auto strictText = runner.run({"doctor", "--require-latest"});
    EXPECT_EQ(strictText.exitStatus, c.ok ? 0 : 1);
    EXPECT_THAT(strictText.stdoutText,
                HasSubstr(c.ok ? "  status: ok\n" : "  status: update recommended\n"));
    if (!c.ok) {
      EXPECT_EQ(strictText.stderrText,
                "orvanta: orvanta doctor failed; update with `npm install orvanta@latest "
                "--prefer-online` and use `./node_modules/.bin/orvanta`\n");
    }
  }
}

// Shows the text layout. The package root is trimmed of its blanks, the trailing slash is dropped
// from the base URL, and the executable is the canonical path of the binary. Unknown words such as
// --extra are ignored. The exit is 0 although an update is recommended, because --require-latest
// is not given.
TEST(Doctor, TextReport) {
  CLIRunner runner;
  runner.setEnv("KELBRIN_DOCTOR_LATEST_VERSION", "0.1.40");
  runner.setEnv("KELBRIN_NPM_PACKAGE_VERSION", "0.1.34");
  runner.setEnv("KELBRIN_NPM_PACKAGE_ROOT", " /work/node_modules/orvanta ");
  runner.useBaseURL("https://api.example.test/");
  auto outcome = runner.run({"doctor", "--extra", "words"});
  EXPECT_EQ(outcome.exitStatus, 0);
  std::string executable = std::filesystem::canonical(ORVANTA_BINARY).string();
  EXPECT_EQ(outcome.stdoutText,
            "Orvanta doctor\n"
            "  version: 0.1.34\n"
            "  npm latest: 0.1.40\n"
            "  executable: " +
                executable +
                "\n"
                "  npm package: 0.1.34\n"
                "  package root: /work/node_modules/orvanta\n"
                "  base url: https://api.example.test\n"
                "  status: update recommended\n"
                "Warnings:\n"
                "  - this CLI is 0.1.34, but npm latest is 0.1.40\n"
                "Agent bootstrap:\n"
                "  npm install orvanta@latest --prefer-online\n"
                "  ./node_modules/.bin/orvanta doctor --require-latest\n"
                "  ./node_modules/.bin/orvanta recipes\n");
}

// With only the package root set, the members that stay empty (latest version, package version and
// warnings) are dropped entirely instead of being written as empty values. Members that are never
// omitted, such as base_url and ok, stay in declaration order.
TEST(Doctor, JSONLeavesOutEmptyMembers) {
  CLIRunner runner;  // npm skipped, no package variables
  runner.setEnv("KELBRIN_NPM_PACKAGE_ROOT", "/pkg");
  auto outcome = runner.run({"doctor", "--json"});
  JSON data = parseOutput(outcome)["data"];
  EXPECT_THAT(keysOf(data),
              ElementsAre("version", "executable", "npm_package_root", "base_url", "ok"));
  EXPECT_EQ(data["version"], "0.1.34");
  EXPECT_EQ(data["base_url"], defaultBaseURL());
  // Indented by two blanks, then one newline.
  EXPECT_EQ(outcome.stdoutText.substr(0, 22), "{\n  \"success\": true,\n ");
  EXPECT_EQ(outcome.stdoutText.back(), '\n');
}

// TARVEL_BASE_URL wins over the config file's api_base_url unless trimming its trailing slashes
// leaves nothing, as with "/". The file's value is trimmed the same way, and a blank or slash-only
// value falls through to defaultBaseURL. A file the loader rejects, like the one whose
// logged_in_at is "x", gives the default and does not cause an error.
TEST(Doctor, BaseURLThatRequestsWouldUse) {
  struct Case {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> file;
    std::string shown;
  } cases[] = {
      {"environment wins", "https://env.test///", R"({"api_base_url":"https://file.test"})",
       "https://env.test"},
      {"environment of only slashes", "/", R"({"api_base_url":"https://file.test/"})",
       "https://file.test"},
      {"file", std::nullopt, R"({"api_key":"k","api_base_url":"https://file.test//"})",
       "https://file.test"},
      {"blank in the file", std::nullopt, R"({"api_base_url":"   "})", defaultBaseURL()},
      {"only slashes in the file", std::nullopt, R"({"api_base_url":"///"})", defaultBaseURL()},
      {"unreadable file", std::nullopt,
       R"({"api_base_url":"https://file.test","logged_in_at":"x"})", defaultBaseURL()},
      {"no file", std::nullopt, std::nullopt, defaultBaseURL()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLIRunner runner;
    runner.setEnv("TARVEL_BASE_URL", c.env);
    if (c.file) {
      ASSERT_TRUE(makeDirectories(runner.configDir(), 0700).ok());
      ASSERT_TRUE(writeFileAtomic(runner.configFile(), *c.file, 0600).ok());
    }
    EXPECT_EQ(parseOutput(runner.run({"doctor", "--json"}))["data"]["base_url"], c.shown);
  }
}

// doctor with a fake npm first on PATH and the npm lookup switched on.
class DoctorNPMTest : public ::testing::Test {
 protected:
  // The system directories follow the fake bin so the script's sh tools still resolve. The skip
  // switch and the latest-version override are cleared so that doctor really starts npm.
  DoctorNPMTest() {
    bin_ = runner.home() + "/fakebin";
    std::filesystem::create_directories(bin_);
    runner.setEnv("PATH", bin_ + ":/usr/bin:/bin");
    runner.setEnv("KELBRIN_DOCTOR_SKIP_NPM", std::nullopt);
    runner.setEnv("KELBRIN_DOCTOR_LATEST_VERSION", std::nullopt);
  }

  // The script first overwrites npm-args with its arguments and then runs body. The chmod is
  // needed for the PATH lookup to execute it.
  void fakeNPM(const std::string& body) {
    std::string path = bin_ + "/npm";
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > " << runner.home() << "/npm-args\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
  }

  // The latest version the report shows (empty when it has none) and the run time.
  std::pair<std::string, double> latest() {
    // The clock spans the whole child run, so the result bounds how long the lookup kept doctor
    // waiting.
    auto start = std::chrono::steady_clock::now();
    auto outcome = runner.run({"doctor", "--json"});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
    JSON data = parseOutput(outcome)["data"];
    std::string version;
    if (data.contains("latest_npm_version"))
      version = data["latest_npm_version"].get<std::string>();
    return {version, seconds};
  }

  CLIRunner runner;
  std::string bin_;
};

// A lookup counts only when npm exits with 0 and writes to stdout. The first blank-separated word
// of that output, after leading blanks and tabs, becomes the version. A failing exit, output of
// only blanks and newlines, or output sent to stderr all leave the version empty. npm-args holds
// the last call's arguments, which are the same for every case.
TEST_F(DoctorNPMTest, UsesTheFirstFieldOfASuccessfulLookup) {
  struct Case {
    const char* script;
    const char* latest;
  } cases[] = {
      {"echo 0.2.0", "0.2.0"},    {"printf '  \\t 1.2.3 trailing words\\n'", "1.2.3"},
      {"echo 9.9.9; exit 1", ""}, {"printf '  \\n\\n'", ""},
      {"echo 0.2.0 >&2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    fakeNPM(c.script);
    EXPECT_EQ(latest().first, c.latest);
  }
  auto args = readWholeFile(runner.home() + "/npm-args");
  ASSERT_TRUE(args.ok());
  EXPECT_EQ(*args, "view orvanta version --silent\n");
}

// The skip switch is compared exactly. "true", "yes" and "1" with a blank on either side still let
// the lookup run, and only "1" itself turns it off.
TEST_F(DoctorNPMTest, OnlyExactlyOneSkipsTheLookup) {
  fakeNPM("echo 0.2.0");
  for (const char* value : {"true", " 1", "1 ", "yes"}) {
    runner.setEnv("KELBRIN_DOCTOR_SKIP_NPM", value);
    EXPECT_EQ(latest().first, "0.2.0") << "[" << value << "]";
  }
  runner.setEnv("KELBRIN_DOCTOR_SKIP_NPM", "1");
  EXPECT_EQ(latest().first, "");
}

// The lookup is bounded whichever process holds the pipe. An npm that sleeps, an npm that lingers
// with its child, or an npm that echoes and then sleeps while a child in its own session holds
// stdout all yield nothing. When npm itself exits after echoing, its version is used even though a
// background child keeps the pipe open.
TEST_F(DoctorNPMTest, SlowLookupsEndAtTheDeadline) {
  struct Case {
    const char* name;
    const char* script;
    const char* latest;
  } cases[] = {
      {"npm sleeps", "sleep 60; echo 0.2.0", ""},
      {"a child of npm holds stdout after npm exits", "sleep 60 & echo 0.2.0", "0.2.0"},
      {"npm and its child both linger", "sleep 60 & sleep 60", ""},
      {"a child that left the group holds stdout", "setsid sleep 60 & echo 0.2.0; sleep 60", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeNPM(c.script);
    auto [version, seconds] = latest();
    EXPECT_EQ(version, c.latest);
    EXPECT_LT(seconds, 45.0);  // the sleeps would take 60 s: the 3 s deadline cut them short
  }
}

// The peak resident sets, in KiB, that the fake npm sampled of the doctor
// that started it: the first sample and the last.
std::pair<long, long> sampledPeaks(const std::string& file) {
  std::ifstream in(file);
  std::vector<long> peaks;
  std::string label;
  long kib = 0;
  // Each sampled line reads as three tokens: the VmHWM: label, the number and its unit. Reading
  // stops at the first line that does not fit that shape.
  std::string unit;
  while (in >> label >> kib >> unit) peaks.push_back(kib);
  // When nothing was read, for example because the file does not exist, the result is {0, 0},
  // which the caller's ASSERT_GT reports as a failure.
  if (peaks.empty()) return {0, 0};
  return {peaks.front(), peaks.back()};
}

// The bounded flood still yields 9.9.9, so the first word survives while the rest of the output is
// drained and dropped. The doctor's peak resident set may grow by less than half the flood size
// between the first and last samples.
TEST_F(DoctorNPMTest, AnNPMThatFloodsItsOutputStaysSmall) {
  // 8 MiB is far past the 64 KiB the doctor keeps, yet a busy machine still
  // writes it well inside the 3 s deadline.
  constexpr long floodKiB = 8 * 1024;
  struct Case {
    std::string flood;
    const char* latest;
  } cases[] = {
      {"yes 9.9.9", ""},  // never ends: killed at the deadline
      {"yes 9.9.9 | head -c " + std::to_string(floodKiB * 1024), "9.9.9"},
  };
  const std::string peaksFile = runner.home() + "/doctor-peaks";
  // Under the address sanitizer freed memory waits in a quarantine, so every
  // buffer the doctor drained and dropped would still count in its resident
  // set, more of it the faster npm wrote.
  runner.setEnv("ASAN_OPTIONS", "quarantine_size_mb=0:detect_leaks=0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flood);
    // Samples are appended, so the file is removed first to keep one case's peaks out of the next.
    std::filesystem::remove(peaksFile);
    // The doctor's own peak is read from beside it: the resident set of a
    // child reported to this test would include this (large) test program.
    // It is sampled before the flood, while it runs, and once it has been
    // written: by then the doctor has read all of it but a pipe's worth.
    fakeNPM(
        "doctor=$PPID\n"
        "sample() { grep VmHWM /proc/$doctor/status >> " +
        peaksFile +
        " 2>/dev/null; }\n"
        "sample\n"
        "( while sample; do sleep 0.05; done ) </dev/null >/dev/null 2>&1 &\n" +
        c.flood + "\nsample");
    // The first sample is taken before the flood starts, and the last after the flood has been
    // written.
    EXPECT_EQ(latest().first, c.latest);
    auto [first, last] = sampledPeaks(peaksFile);
    ASSERT_GT(first, 0) << "no sample of the doctor's resident set";
    // Kept output would have grown by the whole flood.
    EXPECT_LT(last - first, floodKiB / 2) << "KiB";
  }
}

// With PATH holding only the empty fake bin, no npm can be started, and doctor still exits with 0
// and reports no latest version.
TEST_F(DoctorNPMTest, MissingNPMLeavesTheLatestVersionEmpty) {
  runner.setEnv("PATH", bin_);  // holds no npm, so no real one can be reached
  EXPECT_EQ(latest().first, "");
}

// Stands in for the npm lookup: the user interrupts while it runs, and the
// run ends as a cancelled one does.
class InterruptedLookup final : public ProcessRunner {
 public:
  explicit InterruptedLookup(const Cancellation& interrupt) : interrupt_(interrupt) {}
  // Records whether doctor passed the interrupt's own descriptor as the lookup's cancelFd. It then
  // fires that interrupt and answers with an exited, cancelled result.
  Result<ProcessResult> run(const ProcessSpec& spec) override {
    watched = spec.cancelFd == interrupt_.fd();
    interrupt_.cancel();
    ProcessResult result;
    result.exited = true;
    result.signal = 9;
    result.cancelled = true;
    return result;
  }
  // Only run is expected on the doctor's lookup path; the other entry points return an error if
  // they are reached.
  Status startDetached(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {
    return Error("not used");
  }
  Result<std::unique_ptr<StreamedChild>> startStreamed(const StreamedProcessSpec&,
                                                       std::shared_ptr<StreamReceiver>) override {
    return Error("not used");
  }
  bool watched = false;

 private:
  Cancellation interrupt_;
};

// The Context comes from a TestContext with only the process runner replaced. An interrupt during
// the lookup must end doctor with "doctor interrupted" and nothing on stdout, so no partial report
// is printed.
TEST(Doctor, AnInterruptDuringTheNpmLookupEndsTheCommand) {
  testing::TestContext test;
  InterruptedLookup npm(test.interrupts.cancellation());
  Context ctx{test.console, test.clock,   test.env,        test.platform,
              npm,          test.browser, test.interrupts, test.heap};
  Status status = doctor(ctx, {});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "doctor interrupted");
  EXPECT_TRUE(npm.watched);
  EXPECT_EQ(test.out(), "");
}

}  // namespace
}  // namespace orvanta::cli
