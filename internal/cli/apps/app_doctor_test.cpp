/*
 * Tests the app doctor both through the command and directly. Command runs print through
 * appsDoctor and are compared with golden files after "<dir>" is replaced by the temporary project
 * path. Direct runs call buildAppDoctorReport, checkEnvSecretFiles, firstEnvSecret and the small
 * predicates, and assert on finding IDs, the Fixed list, file modes and directory trees. Each
 * fixture test gets a fresh project folder beside an "outside" folder. The link tests snapshot the
 * outside folder and then prove that no run of the doctor changes anything in it.
 */
#include "internal/cli/apps/app_doctor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "internal/support/files.h"
#include "internal/support/unique_fd.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

namespace fs = std::filesystem;
using testing::golden;

// The inode is part of the state because an atomic replace creates a new inode even when the
// content and mode come out the same. Equal states therefore prove the file was not rewritten at
// all.
struct fileState {
  std::string content;
  mode_t mode = 0;
  ino_t inode = 0;
  bool operator==(const fileState&) const = default;
};

// lstat describes a link itself, not its target. A path that does not exist gives the default
// state (empty content, mode 0, inode 0), and content that cannot be read counts as "".
fileState stateOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  auto content = readWholeFile(path);
  return {content ? *content : "", info.st_mode & 07777, info.st_ino};
}

// Only the permission bits are kept (mask 07777), so the file type never affects a mode
// comparison.
mode_t modeOf(const std::string& path) { return stateOf(path).mode; }

// Missing parent directories are created with 0755. A failed write stops only this helper, not the
// calling test.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  ASSERT_TRUE(writeFileCreatingParents(path, text, mode, 0755));
}

// Finding IDs in report order, since the tests also check the order of the checks.
std::vector<std::string> ids(const appDoctorReport& report) {
  std::vector<std::string> found;
  for (const appDoctorFinding& finding : report.Findings) found.push_back(finding.ID);
  return found;
}

// Every entry below a directory, "/"-separated, sorted.
std::vector<std::string> tree(const std::string& dir) {
  // Directory links are listed but not entered, because the iterator is not asked to follow them.
  // A linked "lib" folder therefore shows up only as "lib".
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).generic_string());
  }
  // The iteration order is unspecified, so the result is sorted before it is compared.
  std::sort(names.begin(), names.end());
  return names;
}

// The search resumes after the inserted text, so a replacement that contains the searched text
// cannot loop. For example, "<dir>/x" with "/tmp/p" becomes "/tmp/p/x".
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// A project folder "my-app" in a temporary directory, beside a folder
// "outside" that no run of the doctor may change.
class AppDoctorTest : public testing::CommandTest {
 protected:
  AppDoctorTest() {
    fs::create_directory(project);
    fs::create_directory(outside);
  }

  // Calls the report builder without the command layer, so nothing is printed and the report can
  // be inspected directly.
  Result<appDoctorReport> build(bool fix) { return buildAppDoctorReport(project, fix); }

  // The project path is put first, so any flags follow it, and appDoctorDir must pass over them to
  // find the directory.
  Status doctor(Words words) {
    words.insert(words.begin(), project);
    return appsDoctor(ctx, words);
  }

  std::string withDir(const std::string& text) const { return replaceAll(text, "<dir>", project); }

  const std::string project = dir / "my-app";
  const std::string outside = dir / "outside";
};

// With no files, all three findings are warnings. OK therefore stays true while Ready is false,
// and nothing is created. No manifest was found, so ManifestPath stays empty. There is no "src",
// so the helper path falls under lib/.
TEST_F(AppDoctorTest, EmptyProjectWithoutFixNeedsFixesAndWritesNothing) {
  ASSERT_TRUE(doctor({}));
  EXPECT_EQ(out(), withDir(golden("internal/cli/apps/testdata/doctor_empty.txt")));
  EXPECT_TRUE(tree(project).empty());

  auto report = build(false);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(report->OK);
  EXPECT_FALSE(report->Ready);
  EXPECT_EQ(ids(*report), (std::vector<std::string>{"package_json.missing", "manifest.full_stack",
                                                    "helper.missing"}));
  for (const appDoctorFinding& finding : report->Findings) EXPECT_EQ(finding.Severity, "warn");
  EXPECT_EQ(report->HelperPath, project + "/lib/kelbrin.ts");
  EXPECT_EQ(report->ManifestPath, "");
}

// A fix on an empty project creates only kelbrin.json, lib and the helper, with modes 0600, 0700
// and 0600. A second run finds nothing to write. Both file states, inode included, stay the same.
// Only package_json.missing remains, because package.json is never written.
TEST_F(AppDoctorTest, EmptyProjectWithFixWritesTheManifestAndHelperOnce) {
  ASSERT_TRUE(doctor({"--fix", "--json"}));
  EXPECT_EQ(out(), withDir(golden("internal/cli/apps/testdata/doctor_fixed.json")));
  EXPECT_EQ(tree(project), (std::vector<std::string>{"kelbrin.json", "lib", "lib/kelbrin.ts"}));
  EXPECT_EQ(*readWholeFile(project + "/kelbrin.json"),
            golden("internal/cli/apps/testdata/doctor_fixed_kelbrin.json"));
  EXPECT_EQ(*readWholeFile(project + "/lib/kelbrin.ts"), appDoctorHelperSource());
  EXPECT_EQ(modeOf(project + "/kelbrin.json"), 0600u);
  EXPECT_EQ(modeOf(project + "/lib"), 0700u);
  EXPECT_EQ(modeOf(project + "/lib/kelbrin.ts"), 0600u);

  const fileState manifest = stateOf(project + "/kelbrin.json");
  const fileState helper = stateOf(project + "/lib/kelbrin.ts");
  auto again = build(true);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Fixed.empty());
  EXPECT_EQ(ids(*again), std::vector<std::string>{"package_json.missing"});
  EXPECT_EQ(again->ManifestPath, project + "/kelbrin.json");
  EXPECT_EQ(stateOf(project + "/kelbrin.json"), manifest);
  EXPECT_EQ(stateOf(project + "/lib/kelbrin.ts"), helper);
}

// The fragments are C++ literals, so "\\/" here matches the "\/" that ends up in the module.
TEST_F(AppDoctorTest, HelperModuleCarriesItsContract) {
  const std::string source = appDoctorHelperSource();
  for (const char* fragment : {
           "process.env.KELBRIN_BASE_URL || \"",
           ".replace(/\\/+$/, \"\")",
           "export type KelbrinInvokeOptions",
           "\"/__tarvel/login?return_to=\" + encodeURIComponent(target)",
           "\"/__tarvel/logout\"",
           "fetch(\"/__tarvel/me\", { cache: \"no-store\" })",
           "\"KELBRIN_APP_API_KEY is not configured. Deploy with orvanta deploy --full-stack.\"",
           "KELBRIN_BASE_URL + \"/v1/capabilities/\" + encodeURIComponent(toolId) + \"/invoke\"",
           "DEFAULT_TIMEOUT_MS = 120000",
           "clearTimeout(timer)",
           "\"Kelbrin tool \" + toolId + \" failed: \" + response.status + \" \"",
           "export function collectKelbrinUrls",
           "export function kelbrinTaskStatus",
       }) {
    EXPECT_NE(source.find(fragment), std::string::npos) << fragment;
  }
}

// The manifest is found under .kelbrin and is repaired there: no kelbrin.json appears and its 0640
// mode is kept. The existing "app" object is kept without a name being added. Auth mode and
// required are forced to lazy and false, while unknown members such as auth_mode, extra and custom
// survive. The output is indented with sorted keys and escapes "<" and ">".
TEST_F(AppDoctorTest, KelbrinFolderManifestIsRepairedInPlaceKeepingItsMode) {
  writeFile(
      project + "/.kelbrin/app.json",
      R"({"app":{"id":"app_1"},"stack":{"auth":{"mode":"required","auth_mode":"gate","required":true,"extra":[1]}},"custom":{"b":1,"a":"<x>"}})",
      0640);
  auto report = build(true);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->Fixed, (std::vector<std::string>{"wrote app.json", "wrote lib/kelbrin.ts"}));
  EXPECT_EQ(report->ManifestPath, project + "/.kelbrin/app.json");
  EXPECT_FALSE(fs::exists(project + "/kelbrin.json"));
  EXPECT_EQ(modeOf(project + "/.kelbrin/app.json"), 0640u);
  EXPECT_EQ(*readWholeFile(project + "/.kelbrin/app.json"), R"({
  "app": {
    "id": "app_1"
  },
  "custom": {
    "a": "\u003cx\u003e",
    "b": 1
  },
  "framework": "nextjs",
  "stack": {
    "auth": {
      "auth_mode": "gate",
      "extra": [
        1
      ],
      "methods": [
        "orvanta_oauth"
      ],
      "mode": "lazy",
      "provider": "orvanta",
      "required": false,
      "scopes": [
        "openid",
        "profile",
        "email",
        "wallet.read",
        "wallet.spend"
      ]
    },
    "database": {
      "engine": "sqlite"
    },
    "runtime_api": {
      "enabled": true
    }
  },
  "target": "cloudflare"
}
)");
  // The atomic write must leave no temporary file beside the manifest.
  EXPECT_EQ(tree(project + "/.kelbrin"), std::vector<std::string>{"app.json"});  // no temporaries
}

// Next is detected from devDependencies. A dev script without a build script gives a warning. The
// package name " shop " is trimmed to name the app. Because "src" exists, the helper goes under
// src/lib.
TEST_F(AppDoctorTest, PackageNameNamesTheAppAndNextWithoutBuildIsAWarning) {
  writeFile(project + "/package.json",
            R"({"name":" shop ","devDependencies":{"next":"15"},"scripts":{"dev":"next dev"}})");
  writeFile(project + "/src/app/page.tsx", "export default function Page() {}\n");
  auto report = build(true);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->Framework, "nextjs");
  EXPECT_EQ(ids(*report), std::vector<std::string>{"scripts.build_missing"});
  EXPECT_EQ(report->Fixed,
            (std::vector<std::string>{"wrote kelbrin.json", "wrote src/lib/kelbrin.ts"}));
  auto manifest = parseJSON(*readWholeFile(project + "/kelbrin.json"));
  EXPECT_EQ((*manifest)["app"]["name"], "shop");
}

TEST_F(AppDoctorTest, PackageFindings) {
  // Invalid JSON, an array or null are invalid packages, an error finding. A dependency spelled
  // "Next" gives no finding. A build script of only blanks counts as missing.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"{broken", {"package_json.invalid"}},
      {"[1]", {"package_json.invalid"}},
      {"null", {"package_json.invalid"}},
      {R"({"dependencies":{"next":"15"},"scripts":{"build":"next build"}})", {}},
      {R"({"dependencies":{"Next":"15"}})", {}},
      {R"({"dependencies":{"next":"15"},"scripts":{"build":"  "}})", {"scripts.build_missing"}},
  };
  // A complete manifest and an existing helper keep every finding except the package ones out of
  // the comparison.
  writeFile(project + "/kelbrin.json",
            golden("internal/cli/apps/testdata/doctor_fixed_kelbrin.json"));
  writeFile(project + "/lib/kelbrin.ts", "");
  for (const auto& [package, expected] : cases) {
    SCOPED_TRACE(package);
    writeFile(project + "/package.json", package);
    auto report = build(false);
    ASSERT_TRUE(report);
    EXPECT_EQ(ids(*report), expected);
    // OK turns false only for the invalid-package cases, since the other package findings are
    // warnings.
    EXPECT_EQ(report->OK, expected.empty() || expected[0] != "package_json.invalid");
  }
}

// A FIFO at package.json must not be opened, which would block the test. It is reported as missing
// instead.
TEST_F(AppDoctorTest, PackageJSONThatIsAFifoCountsAsMissingWithoutBlocking) {
  ASSERT_EQ(::mkfifo((project + "/package.json").c_str(), 0600), 0);
  auto report = build(false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Findings.at(0).ID, "package_json.missing");
}

// The explicitly disabled database is kept, so the full-stack finding stays. The file still gains
// runtime_api and lazy auth and keeps its 0640 mode. Fixed names only the helper, though the
// manifest file now holds the other defaults.
TEST_F(AppDoctorTest, DisabledDatabaseGetsTheOtherDefaultsButKeepsTheFinding) {
  writeFile(project + "/kelbrin.json",
            R"({"stack":{"database":{"engine":"sqlite","enabled":false}}})", 0640);
  auto report = build(true);
  ASSERT_TRUE(report);
  EXPECT_EQ(ids(*report),
            (std::vector<std::string>{"package_json.missing", "manifest.full_stack"}));
  EXPECT_EQ(report->Fixed, std::vector<std::string>{"wrote lib/kelbrin.ts"});
  EXPECT_EQ(report->ManifestPath, project + "/kelbrin.json");
  auto written = parseJSON(*readWholeFile(project + "/kelbrin.json"));
  ASSERT_TRUE(written);
  EXPECT_EQ((*written)["stack"]["database"]["enabled"], false);
  EXPECT_EQ((*written)["stack"]["runtime_api"]["enabled"], true);
  EXPECT_EQ((*written)["stack"]["auth"]["mode"], "lazy");
  EXPECT_EQ(modeOf(project + "/kelbrin.json"), 0640u);

  // A second run has nothing to add and leaves the file alone.
  const fileState before = stateOf(project + "/kelbrin.json");
  auto again = build(true);
  ASSERT_TRUE(again);
  EXPECT_EQ(ids(*again), (std::vector<std::string>{"package_json.missing", "manifest.full_stack"}));
  EXPECT_TRUE(again->Fixed.empty());
  EXPECT_EQ(stateOf(project + "/kelbrin.json"), before);
}

// Runs once without and once with --fix. Both fail with the parse error, print nothing, create no
// helper and leave the broken manifest untouched.
TEST_F(AppDoctorTest, InvalidManifestFailsBeforeAnythingIsWritten) {
  for (bool fix : {false, true}) {
    writeFile(project + "/kelbrin.json", "{\"stack\": ");
    const fileState before = stateOf(project + "/kelbrin.json");
    auto status = doctor(fix ? Words{"--fix"} : Words{});
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().message().starts_with("kelbrin.json is not valid JSON: "))
        << status.error().message();
    EXPECT_EQ(stateOf(project + "/kelbrin.json"), before);
    EXPECT_EQ(tree(project), std::vector<std::string>{"kelbrin.json"});
    EXPECT_EQ(out(), "");
  }
}

// An empty 0644 helper counts as present: it is neither rewritten nor listed as fixed.
TEST_F(AppDoctorTest, ExistingHelperIsNeverRewritten) {
  writeFile(project + "/lib/kelbrin.ts", "", 0644);
  const fileState before = stateOf(project + "/lib/kelbrin.ts");
  auto report = build(true);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->HelperPath, project + "/lib/kelbrin.ts");
  EXPECT_EQ(report->Fixed, std::vector<std::string>{"wrote kelbrin.json"});
  EXPECT_EQ(stateOf(project + "/lib/kelbrin.ts"), before);
}

// The secret is an error finding, so the command still prints the whole report before it fails.
TEST_F(AppDoctorTest, SecretFilesBlockAndTheReportIsPrintedFirst) {
  writeFile(project + "/package.json", R"({"dependencies":{"next":"15"}})");
  fs::create_directory(project + "/src");
  writeFile(project + "/.env.local", "NAME=x\nKELBRIN_APP_API_KEY=secret\n");
  auto status = doctor({"--fix"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "app doctor found blocking issues");
  EXPECT_EQ(out(), withDir(golden("internal/cli/apps/testdata/doctor_blocked.txt")));
}

TEST_F(AppDoctorTest, SecretScanReadsTopLevelRegularEnvFilesOnly) {
  writeFile(project + "/.env",
            "ORVANTA_MERCHANT_API_KEY=1\nKELBRIN_PROJECT_SERVER_KEY=2\nKELBRIN_APP_API_KEY=3\n");
  writeFile(project + "/sub/.env", "KELBRIN_APP_API_KEY=1\n");
  writeFile(project + "/.envrc", "KELBRIN_APP_API_KEY=1\n");
  writeFile(project + "/env.production", "KELBRIN_APP_API_KEY=1\n");
  writeFile(project + "/.env.d/.env", "KELBRIN_APP_API_KEY=1\n");
  writeFile(project + "/.env.big", std::string(2 * 1024 * 1024, '#') + "\nKELBRIN_APP_API_KEY=1\n");
  writeFile(outside + "/shared.env", "ORVANTA_MERCHANT_API_KEY=1\n");
  ASSERT_EQ(::symlink((outside + "/shared.env").c_str(), (project + "/.env.shared").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (project + "/.env.zero").c_str()), 0);
  ASSERT_EQ(::mkfifo((project + "/.env.fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((project + "/.env.fifo").c_str(), (project + "/.env.pipe").c_str()), 0);

  appDoctorReport report;
  checkEnvSecretFiles(project, report);
  ASSERT_EQ(report.Findings.size(), 3u);
  // The ID is "env.secret." followed by the file name, hence the double dot.
  EXPECT_EQ(report.Findings[0].ID, "env.secret..env");
  EXPECT_EQ(report.Findings[0].Severity, "error");
  // .env holds all three names, yet the one reported is the first in the list of names, not the
  // first in the file.
  EXPECT_EQ(report.Findings[0].Message,
            ".env contains KELBRIN_PROJECT_SERVER_KEY, which should be injected by Orvanta "
            "deployment secrets instead of committed or copied locally.");
  EXPECT_EQ(report.Findings[1].ID, "env.secret..env.big");
  EXPECT_EQ(report.Findings[2].ID, "env.secret..env.shared");
  EXPECT_NE(report.Findings[2].Message.find("ORVANTA_MERCHANT_API_KEY"), std::string::npos);
}

// The first file tests many short lines. The second is a 2 MiB line whose name ends the file
// without a line feed, so only the scan after the read loop can see it.
TEST_F(AppDoctorTest, EnvFilesOfAnySizeAreScannedToTheirEnd) {
  const std::string filler = std::string(100, 'x') + "\n";
  std::string manyLines;
  while (manyLines.size() < 2 * 1024 * 1024) manyLines += filler;
  writeFile(project + "/.env", manyLines + "KELBRIN_APP_API_KEY=secret\n");
  // One line of 2 MiB, the secret at its very end without a line feed.
  writeFile(project + "/.env.one-line", std::string(2 * 1024 * 1024, 'y') + "KELBRIN_APP_API_KEY");

  appDoctorReport report;
  checkEnvSecretFiles(project, report);
  EXPECT_EQ(ids(report), (std::vector<std::string>{"env.secret..env", "env.secret..env.one-line"}));
  for (const appDoctorFinding& finding : report.Findings) {
    EXPECT_NE(finding.Message.find("KELBRIN_APP_API_KEY"), std::string::npos) << finding.ID;
  }
}

TEST_F(AppDoctorTest, EnvEntriesThatAreNoRegularFilesAreNeverRead) {
  // Nobody ever opens the other end of the FIFO: opening it for reading in
  // blocking mode, or reading it, would hang the test. /dev/zero never ends.
  ASSERT_EQ(::mkfifo((project + "/.env").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((project + "/.env").c_str(), (project + "/.env.fifo-link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (project + "/.env.zero").c_str()), 0);
  writeFile(project + "/.env.real", "ORVANTA_MERCHANT_API_KEY=1\n");

  appDoctorReport report;
  checkEnvSecretFiles(project, report);
  EXPECT_EQ(ids(report), std::vector<std::string>{"env.secret..env.real"});
}

// firstEnvSecret of a file's bytes, read through a line buffer of `maxLine`.
std::optional<std::string> secretIn(const testing::TempDir& dir, const std::string& bytes,
                                    std::size_t maxLine) {
  // The same descriptor is written and then read, so it is rewound to offset 0 first:
  // firstEnvSecret reads from the current position.
  const std::string path = dir / "scanned.env";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
  EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  auto found = firstEnvSecret(fd.get(), bytes.size(), maxLine);
  EXPECT_TRUE(found);
  // A failed read and a file with no secret both come back as nullopt. The EXPECT above is what
  // tells them apart.
  if (!found || !*found) return std::nullopt;
  return std::string(**found);
}

TEST(FirstEnvSecret, FindsANameAcrossEveryPieceBoundaryOfALongLine) {
  testing::TempDir dir;
  // This name is 26 bytes long, so a buffer of 26 gives an overlap of 25 and pieces that advance
  // by one byte each.
  const std::string name = "KELBRIN_PROJECT_SERVER_KEY";  // the longest name
  for (std::size_t maxLine : {26u, 27u, 32u, 61u}) {
    // Moving the name through every offset across four buffer lengths makes it straddle several
    // piece boundaries. The second call also puts it inside a line between short lines.
    for (std::size_t at = 0; at < 4 * maxLine; ++at) {
      std::string line = std::string(at, 'x') + name + std::string(3 * maxLine, 'x');
      EXPECT_EQ(secretIn(dir, line, maxLine), name) << "line buffer " << maxLine << ", at " << at;
      EXPECT_EQ(secretIn(dir, "a=1\n" + line + "\nb=2\n", maxLine), name)
          << "line buffer " << maxLine << ", at " << at;
    }
  }
}

TEST(FirstEnvSecret, AnswersTheFirstNameInItsOrderAnywhereInTheFile) {
  testing::TempDir dir;
  // With a 32-byte buffer, the 500-byte line of "#" is scanned in pieces. ORVANTA_MERCHANT_API_KEY
  // before KELBRIN_APP_API_KEY still gives the latter, because its place in the list wins. A name
  // inside a comment counts too.
  struct Case {
    std::string bytes;
    std::optional<std::string> secret;
  } cases[] = {
      {"", std::nullopt},
      {"A=1\nB=2\n", std::nullopt},
      {"ORVANTA_MERCHANT_API_KEY=1\nKELBRIN_APP_API_KEY=2\n", "KELBRIN_APP_API_KEY"},
      {"KELBRIN_APP_API_KEY=2\n" + std::string(500, '#') + "\nKELBRIN_PROJECT_SERVER_KEY=1",
       "KELBRIN_PROJECT_SERVER_KEY"},
      {"# ORVANTA_MERCHANT_API_KEY in a comment", "ORVANTA_MERCHANT_API_KEY"},
      // A line feed inside a name breaks it, as in the whole text.
      {"KELBRIN_APP_\nAPI_KEY=1\n", std::nullopt},
      {std::string(100, '\n') + "KELBRIN_APP_API_KEY", "KELBRIN_APP_API_KEY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(secretIn(dir, c.bytes, 32), c.secret) << c.bytes.substr(0, 60);
  }
}

// The doctor --fix never writes through a link, wherever the link stands.
struct linkCase {
  // Used as the test name by PrintTo and by the name generator of the instantiation.
  const char* name;
  const char* link;  // in the project, pointing to `target` in the outside folder
  const char* target;
  const char* failure;  // the finding that reports the refusal
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const linkCase& c, std::ostream* os) { *os << c.name; }

class AppDoctorLinkTest : public AppDoctorTest, public ::testing::WithParamInterface<linkCase> {};

TEST_P(AppDoctorLinkTest, WritesNothingOutsideTheProject) {
  const linkCase& c = GetParam();
  writeFile(outside + "/app.json", "{}");
  writeFile(outside + "/kelbrin.json", "{}");
  fs::create_directory(outside + "/dir");
  // The src/lib case needs a real "src" so that the helper path goes under src/lib, where the link
  // stands.
  if (std::string(c.link).starts_with("src/")) fs::create_directory(project + "/src");
  // The .kelbrin link points at the outside folder itself, which holds an app.json that a manifest
  // write through the link would replace.
  if (std::string(c.link) == ".kelbrin") {
    ASSERT_EQ(::symlink(outside.c_str(), (project + "/.kelbrin").c_str()), 0);
  } else {
    ASSERT_EQ(::symlink((outside + "/" + c.target).c_str(), (project + "/" + c.link).c_str()), 0);
  }
  const std::vector<std::string> outsideBefore = tree(outside);
  const fileState appJSON = stateOf(outside + "/app.json");
  const fileState kelbrinJSON = stateOf(outside + "/kelbrin.json");

  // The refusal is a finding, not a failed build, and it makes the report not OK. The outside tree
  // and both outside files must stay as they were, and the link itself must remain.
  auto report = build(true);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_FALSE(report->OK);
  auto failed = std::find_if(report->Findings.begin(), report->Findings.end(),
                             [&](const appDoctorFinding& f) { return f.ID == c.failure; });
  ASSERT_NE(failed, report->Findings.end());
  EXPECT_NE(failed->Message.find("symbolic link"), std::string::npos) << failed->Message;
  EXPECT_EQ(tree(outside), outsideBefore);
  EXPECT_EQ(stateOf(outside + "/app.json"), appJSON);
  EXPECT_EQ(stateOf(outside + "/kelbrin.json"), kelbrinJSON);
  EXPECT_TRUE(fs::is_symlink(project + "/" + c.link));
}

// DanglingManifest points at a file that does not exist, so a write through it would create
// outside/missing.json, and the tree comparison would catch that. LibFolder and SrcFolder link the
// helper's parent or grandparent folder, and SrcLibFolder links lib inside a real src.
INSTANTIATE_TEST_SUITE_P(
    Links, AppDoctorLinkTest,
    ::testing::Values(
        linkCase{"ManifestFile", "kelbrin.json", "kelbrin.json", "manifest.fix_failed"},
        linkCase{"DanglingManifest", "kelbrin.json", "missing.json", "manifest.fix_failed"},
        linkCase{"KelbrinFolder", ".kelbrin", "", "manifest.fix_failed"},
        linkCase{"LibFolder", "lib", "dir", "helper.fix_failed"},
        linkCase{"SrcFolder", "src", "dir", "helper.fix_failed"},
        linkCase{"SrcLibFolder", "src/lib", "dir", "helper.fix_failed"}),
    [](const auto& test) { return std::string(test.param.name); });

// A helper link whose target is missing still counts as an existing entry: nothing is created at
// its target, and only the manifest is listed as fixed.
TEST_F(AppDoctorTest, DanglingHelperLinkCountsAsAnExistingHelper) {
  fs::create_directory(project + "/lib");
  ASSERT_EQ(::symlink((outside + "/helper.ts").c_str(), (project + "/lib/kelbrin.ts").c_str()), 0);
  auto report = build(true);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Fixed, std::vector<std::string>{"wrote kelbrin.json"});
  EXPECT_TRUE(tree(outside).empty());
}

// A regular file and a missing path are rejected before any check runs, each with its own message,
// and nothing is printed.
TEST_F(AppDoctorTest, DirectoryErrors) {
  writeFile(project + "/file", "x");
  auto notDir = buildAppDoctorReport(project + "/file", false);
  ASSERT_FALSE(notDir);
  EXPECT_EQ(notDir.error().message(), project + "/file is not a directory");
  auto missing = buildAppDoctorReport(project + "/missing", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "stat " + project + "/missing: No such file or directory");
  EXPECT_EQ(out(), "");
}

// With no directory word, "." is checked, and the report holds it as the absolute current path.
TEST_F(AppDoctorTest, NoDirectoryWordChecksTheCurrentDirectory) {
  EXPECT_EQ(appDoctorDir(Words{}), "");
  auto report = buildAppDoctorReport(".", false);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Directory, fs::current_path().string());
}

TEST(AppDoctorDirTest, FindsTheDirectoryWord) {
  // Blank words and the known flags are skipped, and surrounding spaces are trimmed. The first
  // word left wins, so "other" is ignored. "--limit 5" skips its value, while "--limit=5" is a
  // single word. An unknown flag is skipped alone. "--input" takes "{}" as its value, which leaves
  // no directory word.
  const std::pair<Words, std::string> cases[] = {
      {{}, ""},
      {{"--fix", "--json", " "}, ""},
      {{" ./app ", "other"}, "./app"},
      {{"--fix", "app"}, "app"},
      {{"--limit", "5", "app"}, "app"},
      {{"--limit=5", "app"}, "app"},
      {{"--unknown", "app"}, "app"},
      {{"--input", "{}"}, ""},
  };
  for (const auto& [words, expected] : cases) {
    EXPECT_EQ(appDoctorDir(words), expected) << ::testing::PrintToString(words);
  }
}

JSON manifestOf(const char* text) { return *parseJSON(text); }

TEST(AppDoctorFullStackTest, Table) {
  // A required auth mode passes when required is false, even as the text "False". With no auth at
  // all the stack still passes. Database engine and runtime_api.enabled must both be present, and
  // runtime_api enabled as "FALSE" fails. A database enabled of false or " false " fails, but 0
  // does not. Provider and mode are trimmed and compared in any case. A blank mode falls back to
  // protection, and an auth_mode of "required" fails.
  const std::pair<const char*, bool> cases[] = {
      {R"({"stack":{"database":{"engine":"postgres"},"auth":{"mode":"required","required":false},"runtime_api":{"enabled":true}}})",
       true},
      {R"({"stack":{"database":{},"runtime_api":{"enabled":true}}})", false},
      {R"({"stack":{"database":{"engine":"sqlite"},"runtime_api":{"enabled":true}}})", true},
      {R"({"stack":{"database":{"engine":"sqlite"},"runtime_api":{"enabled":"FALSE"}}})", false},
      {R"({"stack":{"database":{"enabled":false},"runtime_api":{"enabled":true}}})", false},
      {R"({"stack":{"database":{"enabled":" false "},"runtime_api":{"enabled":true}}})", false},
      {R"({"stack":{"database":{"enabled":0},"runtime_api":{"enabled":true}}})", true},
      {R"({"stack":{"database":{"engine":"sqlite"},"runtime_api":{}}})", false},
      {R"({"stack":{"database":{"engine":"sqlite"}}})", false},
      {R"({"stack":{"database":{"engine":"sqlite"},"auth":{"provider":" Orvanta ","mode":"LAZY"},"runtime_api":{"enabled":true}}})",
       true},
      {R"({"stack":{"database":{"engine":"sqlite"},"auth":{"provider":"supabase"},"runtime_api":{"enabled":true}}})",
       false},
      {R"({"stack":{"database":{"engine":"sqlite"},"auth":{"auth_mode":"required"},"runtime_api":{"enabled":true}}})",
       false},
      {R"({"stack":{"database":{"engine":"sqlite"},"auth":{"mode":" ","protection":"lazy"},"runtime_api":{"enabled":true}}})",
       true},
      {R"({"stack":{"database":{"engine":"sqlite"},"auth":{"mode":"required","required":"False"},"runtime_api":{"enabled":true}}})",
       true},
      {R"({"stack":"full"})", false},
      {R"({})", false},
  };
  for (const auto& [text, expected] : cases) {
    JSON manifest = manifestOf(text);
    EXPECT_EQ(manifestHasFullStackDefaults(&manifest), expected) << text;
  }
  EXPECT_FALSE(manifestHasFullStackDefaults(nullptr));
}

TEST(AppDoctorFullStackTest, ExplicitFalse) {
  // Only a boolean false, or a text that trims to "false" in any case, counts. "no", 0, null, a
  // missing key and a null object do not.
  const std::pair<const char*, bool> cases[] = {
      {R"({"k":false})", true}, {R"({"k":"false"})", true}, {R"({"k":" FALSE "})", true},
      {R"({"k":true})", false}, {R"({"k":"no"})", false},   {R"({"k":0})", false},
      {R"({"k":null})", false}, {R"({})", false},
  };
  for (const auto& [text, expected] : cases) {
    JSON object = manifestOf(text);
    EXPECT_EQ(hasExplicitDeployFalse(&object, "k"), expected) << text;
  }
  EXPECT_FALSE(hasExplicitDeployFalse(nullptr, "k"));
}

TEST(AppDoctorRelPathTest, SlashSeparatedOrUnchanged) {
  // A path outside the base, here a relative one, comes back unchanged rather than with ".."
  // steps.
  EXPECT_EQ(relPath("/p", "/p/src/lib/kelbrin.ts"), "src/lib/kelbrin.ts");
  EXPECT_EQ(relPath("/p", "relative/x"), "relative/x");
}

}  // namespace
}  // namespace orvanta::cli
