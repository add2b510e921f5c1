/*
 * Runs BuildRunner end to end on the real file system with real processes. A shell script
 * installed as both npm and corepack on the PATH appends each call (tool, directory, words) to a
 * record file, dumps its environment beside it, creates node_modules entries for the packages it
 * is asked to install, and writes an opennextjs-cloudflare program once @opennextjs/cloudflare
 * exists. The RunnerTest fixture writes a project, archives it and runs RunOpenNextWithOptions
 * with its environment plus per-test FAKE_* variables, which switch the script into failure, sleep
 * or no-output modes. The tests then read back the record and the RecordingLog; the RunnerSettings
 * tests call the free helpers directly.
 */
#include "internal/appdeploy/runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/appdeploy/artifacts.h"
#include "internal/appdeploy/local_build_workspace.h"
#include "internal/appdeploy/source_archive.h"
#include "internal/support/env.h"
#include "internal/support/files.h"
#include "internal/testsupport/recording_log.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogLine;
using ::testing::Not;
using testing::RecordingLog;

// Stands in for npm and corepack: records its words, directory and
// environment, and creates what an install would (a package.json per
// package, and the OpenNext builder once @opennextjs/cloudflare is there).
constexpr const char* fakePackageManager = R"SH(#!/bin/sh
tool=$(basename "$0")
printf '%s\t%s\t%s\n' "$tool" "$(pwd)" "$*" >> "$FAKE_RECORD"
env > "$FAKE_RECORD.env"
if [ "$tool" = corepack ]; then shift; fi
verb=$1
shift
case "$verb" in ci|install|add) ;; *) exit 0 ;; esac
if [ "$verb" = ci ] && [ -n "$FAKE_NPM_CI_FAIL" ]; then echo "npm error lockfile out of sync" >&2; exit 1; fi
if [ -n "$FAKE_INSTALL_FAIL" ]; then echo "install failed" >&2; exit 1; fi
if [ -n "$FAKE_INSTALL_SLEEP" ]; then sleep "$FAKE_INSTALL_SLEEP" & wait; fi
packages="$FAKE_INSTALL_PACKAGES"
for word in "$@"; do case "$word" in -*) ;; *) packages="$packages ${word%@latest}" ;; esac; done
for p in $packages; do mkdir -p "node_modules/$p"; echo '{}' > "node_modules/$p/package.json"; done
if [ -d node_modules/@opennextjs/cloudflare ]; then
  mkdir -p node_modules/.bin
  cat > node_modules/.bin/opennextjs-cloudflare <<'EOF_BUILDER'
#!/bin/sh
printf '%s\t%s\t%s\n' opennextjs-cloudflare "$(pwd)" "$*" >> "$FAKE_RECORD"
env > "$FAKE_RECORD.builder.env"
echo "building with $SERVICE_TOKEN"
if [ -n "$FAKE_BUILD_FAIL" ]; then echo "build exploded" >&2; exit 3; fi
if [ -d .next/cache ]; then echo built > .next/cache/written-by-build; fi
if [ -z "$FAKE_BUILD_NO_OUTPUT" ]; then mkdir -p .open-next/assets; echo worker > .open-next/worker.js; fi
echo "build complete"
EOF_BUILDER
  chmod +x node_modules/.bin/opennextjs-cloudflare
fi
echo "added packages"
)SH";

// One line of the record file split at its first two tabs; words keeps everything after the second
// tab, spaces and all. The builder writes its own lines, so tool is then "opennextjs-cloudflare".
struct Call {
  std::string tool, dir, words;
};

// Every build writes open-next.config.ts, so it installs the TypeScript
// tools as well as the OpenNext ones.
const std::string buildTools =
    "@opennextjs/cloudflare@latest wrangler@latest typescript@latest @types/react@latest "
    "@types/node@latest";

// Each test gets three empty temporary directories: tools holds bin/ and the record file, work is
// the runner's WorkRoot, and project is the source archived on every run.
class RunnerTest : public ::testing::Test {
 protected:
  // The same script is written under both names; it tells them apart by basename "$0", and for
  // corepack it drops the first word (pnpm or yarn) before reading the verb, so both managers
  // share one install path.
  RunnerTest() {
    fs::create_directories(tools / "bin");
    for (const char* name : {"npm", "corepack"}) {
      std::ofstream(tools / ("bin/" + std::string(name))) << fakePackageManager;
      // owner_all includes the execute bit; without it the runner could not start either program.
      fs::permissions(tools / ("bin/" + std::string(name)), fs::perms::owner_all);
    }
    // tools/bin comes first on PATH so npm and corepack resolve to the script. CI=true lets the
    // environment test check that children see CI=1 instead; the three key variables must never
    // reach a child, while SERVICE_TOKEN must reach the builder but be redacted in the log.
    env = {"PATH=" + (tools / "bin") + ":/usr/bin:/bin",
           "FAKE_RECORD=" + record(),
           "HOME=" + tools.path(),
           "CI=true",
           "TARVEL_API_KEY=tv_live_0123456789",
           "API_KEY=api-key-0123456789",
           "SUPABASE_ACCESS_TOKEN=sbp_0123456789",
           "SERVICE_TOKEN=svc-secret-value"};
    // Built with an empty environment because runBuild sets Environment before every run; the 45
    // minutes apply only where the build policy sets no time-out.
    runner = NewBuildRunner(work.path(), 45min, systemProcessRunner(), systemClock(), {});
    // The id yields the job directory work/bld_1 that buildDir() relies on; the name is turned
    // into the wrangler name "my-shop" checked in the first test.
    build.ID = "bld_1";
    build.Name = "My Shop";
  }

  std::string record() const { return tools / "record"; }

  // Parent directories are made first, so nested paths such as
  // node_modules/@scope/pkg/package.json can be written in one call.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(project / name).parent_path());
    std::ofstream(project / name) << text;
  }

  // A Next.js-like project with two dependencies and a dev dependency.
  void writeProject() {
    write(
        "package.json",
        R"({"dependencies":{"next":"16.4.6","react":"19.3.1"},"devDependencies":{"eslint":"9"}})");
    write("app/page.js", "export default function Page() { return null; }\n");
  }

  // Archives the project afresh on each call, so edits between runs in one test are seen. An
  // archive failure is returned before the runner starts; the archive is unlinked after the run
  // whatever its outcome.
  Result<BuildRunResult> runBuild(const std::vector<std::string>& extraEnv = {},
                                  const BuildRunOptions& options = {}) {
    auto archive =
        createSourceArchive(project.path(), temporaryDirectory(Environment::fromProcess()),
                            Cancellation::never(systemClock()));
    if (!archive) return archive.error();
    archivePath = archive->Path;
    // Environment is replaced, not extended, so FAKE_* variables from an earlier run in the same
    // test do not carry over; these appended variables are the only way they reach the script.
    runner.Environment = env;
    runner.Environment.insert(runner.Environment.end(), extraEnv.begin(), extraEnv.end());
    auto result = runner.RunOpenNextWithOptions(Cancellation::never(systemClock()), build,
                                                archivePath, log.log(), options);
    ::unlink(archivePath.c_str());
    return result;
  }

  // Returns nothing when the record file does not exist. Example: "npm<TAB>/w/bld_1/source<TAB>ci
  // --no-audit --no-fund" gives tool "npm", dir "/w/bld_1/source" (substr from tab1+1, length
  // tab2-tab1-1) and words "ci --no-audit --no-fund".
  std::vector<Call> calls() const {
    std::vector<Call> out;
    std::ifstream in(record());
    std::string line;
    while (std::getline(in, line)) {
      auto tab1 = line.find('\t');
      auto tab2 = line.find('\t', tab1 + 1);
      out.push_back(
          {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
    }
    return out;
  }
  // Joining tool and words gives lines as typed, e.g. "corepack pnpm install --frozen-lockfile
  // --ignore-scripts=false".
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.tool + " " + c.words);
    return out;
  }

  // System lines with their durations replaced by "<d>".
  std::vector<std::string> systemLines() const {
    std::vector<std::string> out;
    // Anchored at the end of the line; the class covers every form formatBuildDuration prints,
    // such as "350ms", "1.3s", "2m3.4s" and "1h0m0s", so the expected stage lines do not depend on
    // timing.
    static const RE2 duration("completed in [0-9hms.µ]+$");
    for (std::string m : log.messages("system")) {
      RE2::GlobalReplace(&m, duration, "completed in <d>");
      out.push_back(std::move(m));
    }
    return out;
  }

  // WorkRoot/<build id>/source: where the archive is extracted and what a successful run returns
  // as OutputArtifactPath.
  std::string buildDir() const { return work / "bld_1/source"; }

  orvanta::testing::TempDir tools, work, project;
  std::vector<std::string> env;
  BuildRunner runner;
  Build build;
  RecordingLog log;
  std::string archivePath;
};

// package-lock.json makes the install npm ci, and FAKE_INSTALL_PACKAGES lets ci create all three
// packages; the missing list reads dependencies before devDependencies. None of the five build
// tools exist yet, so all are installed, after which the builder program exists and runs.
TEST_F(RunnerTest, NpmProjectRunsEveryStageInOrder) {
  writeProject();
  write("package-lock.json", "{}");
  auto result = runBuild({"FAKE_INSTALL_PACKAGES=next react eslint"});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result->OutputArtifactPath, buildDir());
  EXPECT_EQ(result->OutputKind, "cloudflare_opennext_artifact");
  EXPECT_EQ(result->PackageManager, "npm");

  // Only source_extract logs a "started" line. cache_prepare completes without a link line because
  // no CacheSourceDir was given.
  EXPECT_THAT(systemLines(),
              ElementsAre("stage source_extract started", "stage source_extract completed in <d>",
                          "stage cache_prepare completed in <d>", "detected package manager: npm",
                          "package install required; missing dependencies: next, react, eslint",
                          "stage package_install completed in <d>",
                          "installing OpenNext build dependencies: @opennextjs/cloudflare@latest, "
                          "wrangler@latest, typescript@latest, @types/react@latest, "
                          "@types/node@latest",
                          "stage opennext_dependencies completed in <d>",
                          "stage opennext_build completed in <d>"));
  EXPECT_THAT(words(), ElementsAre("npm ci --no-audit --no-fund",
                                   "npm install --save-dev --no-audit --no-fund " + buildTools,
                                   "opennextjs-cloudflare build"));
  // Compared with the canonical build directory because the script records its own pwd output; the
  // builder's line is included, so every program ran in the build directory.
  std::string dir = fs::canonical(buildDir()).string();
  for (const auto& c : calls()) EXPECT_EQ(c.dir, dir) << c.tool;
  // The command log names the builder by its relative path, whereas the record uses the name the
  // builder prints.
  EXPECT_THAT(log.messages("command"),
              ElementsAre("npm ci --no-audit --no-fund",
                          "npm install --save-dev --no-audit --no-fund " + buildTools,
                          "node_modules/.bin/opennextjs-cloudflare build"));
  // The generated configuration files are in the build copy.
  EXPECT_TRUE(fs::exists(buildDir() + "/next.config.mjs"));
  // The wrangler name comes from build.Name, lower-cased with the space replaced: "My Shop"
  // becomes "my-shop".
  EXPECT_THAT(*readWholeFile(buildDir() + "/wrangler.toml"), HasSubstr("name = \"my-shop\"\n"));
}

// Both the install script (.env) and the builder (.builder.env) dump their environments, so each
// check covers both kinds of child.
TEST_F(RunnerTest, ChildrenSeeTheBuildEnvironmentAndSecretsAreRedacted) {
  writeProject();
  auto result = runBuild();
  ASSERT_TRUE(result.ok()) << result.error().message();
  for (const char* file : {".env", ".builder.env"}) {
    SCOPED_TRACE(file);
    // The leading newline lets every check anchor a variable at the start of a line, so
    // "\nAPI_KEY" does not match the longer name that ends in API_KEY.
    std::string childEnv = "\n" + *readWholeFile(record() + file);
    EXPECT_THAT(childEnv, HasSubstr("\nCI=1\n"));
    EXPECT_THAT(childEnv, Not(HasSubstr("CI=true")));
    EXPECT_THAT(childEnv, HasSubstr("\nNEXT_TELEMETRY_DISABLED=1\n"));
    EXPECT_THAT(childEnv, HasSubstr("\nNO_COLOR=1\n"));
    EXPECT_THAT(childEnv, Not(HasSubstr("TARVEL_API_KEY")));
    EXPECT_THAT(childEnv, Not(HasSubstr("\nAPI_KEY")));
    EXPECT_THAT(childEnv, Not(HasSubstr("SUPABASE_ACCESS_TOKEN")));
    EXPECT_THAT(childEnv, HasSubstr("SERVICE_TOKEN=svc-secret-value"));
  }
  // The builder echoes SERVICE_TOKEN; its value is in runner.Environment, so the log shows
  // "[redacted]", and no line of any stream may contain it.
  EXPECT_THAT(log.messages("stdout"), Contains("building with [redacted]"));
  for (const auto& line : log.lines()) EXPECT_THAT(line.message, Not(HasSubstr("svc-secret")));
}

// pnpm-lock.yaml wins over yarn.lock, and no lockfile at all gives npm install rather than npm ci.
// Each case rebuilds the project and deletes the record, so words() holds only that case's three
// calls; the job directory is reused because the runner recreates it.
TEST_F(RunnerTest, LockfilesChooseThePackageManager) {
  struct Case {
    std::vector<std::string> lockfiles;
    std::string manager;
    std::string install;
    std::string devInstall;
  } cases[] = {
      {{"pnpm-lock.yaml", "yarn.lock"},
       "pnpm",
       "corepack pnpm install --frozen-lockfile --ignore-scripts=false",
       "corepack pnpm add -D " + buildTools},
      {{"yarn.lock"},
       "yarn",
       "corepack yarn install --immutable",
       "corepack yarn add -D " + buildTools},
      {{},
       "npm",
       "npm install --no-audit --no-fund",
       "npm install --save-dev --no-audit --no-fund " + buildTools},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manager);
    orvanta::testing::TempDir fresh;
    fs::remove_all(project.path());
    fs::create_directories(project.path());
    fs::remove(record());
    writeProject();
    for (const auto& lock : c.lockfiles) write(lock, "lock\n");
    auto result = runBuild();
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->PackageManager, c.manager);
    EXPECT_THAT(words(), ElementsAre(c.install, c.devInstall, "opennextjs-cloudflare build"));
  }
}

// The policy refusal comes before any program starts: the record file is never created and no
// command line is logged.
TEST_F(RunnerTest, PolicyRefusesThePackageManagerBeforeAnyCommand) {
  writeProject();
  write("pnpm-lock.yaml", "lock\n");
  build.Metadata = JSON::parse(R"({"build_policy":{"allowed_package_managers":["npm"]}})");
  auto result = runBuild();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(),
            "package manager \"pnpm\" is not allowed by this build policy");
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_THAT(log.messages("command"), IsEmpty());
}

// FAKE_NPM_CI_FAIL fails only the ci verb, so the retry succeeds; the retry is plain npm install
// with the same flags and no lockfile check.
TEST_F(RunnerTest, FailedNpmCiIsRetriedAsNpmInstall) {
  writeProject();
  write("package-lock.json", "{}");
  auto result = runBuild({"FAKE_NPM_CI_FAIL=1"});
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_THAT(systemLines(),
              Contains("npm ci failed; retrying with npm install because the lockfile may be "
                       "missing or out of sync"));
  auto w = words();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0], "npm ci --no-audit --no-fund");
  EXPECT_EQ(w[1], "npm install --no-audit --no-fund");
}

// FAKE_INSTALL_FAIL fails every install, so both attempts fail; the error joins the first failure
// and the fallback's, and each attempt leaves its own stderr line.
TEST_F(RunnerTest, BothInstallsFailing) {
  writeProject();
  write("package-lock.json", "{}");
  auto result = runBuild({"FAKE_INSTALL_FAIL=1"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(),
            "npm failed: exit status 1; fallback npm install failed: npm failed: exit status 1");
  EXPECT_THAT(log.messages("stderr"), ElementsAre("install failed", "install failed"));
}

// A package.json without dependencies is satisfied with no node_modules at all, so the first
// command is the build-tool install.
TEST_F(RunnerTest, SatisfiedPackageJSONSkipsTheInstall) {
  // Without dependencies package.json is satisfied even before any install.
  write("package.json", R"({"name":"plain"})");
  auto result = runBuild();
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_THAT(systemLines(),
              Contains("stage package_install skipped; existing node_modules satisfies "
                       "package.json"));
  EXPECT_THAT(words(), ElementsAre("npm install --save-dev --no-audit --no-fund " + buildTools,
                                   "opennextjs-cloudflare build"));
}

// Without package.json the check is not ready yet lists nothing missing, so the install runs (npm
// install, no lockfile) without the "package install required" note.
TEST_F(RunnerTest, ProjectWithoutPackageJSONInstallsWithoutANote) {
  write("app/page.js", "export default function Page() { return null; }\n");
  auto result = runBuild();
  ASSERT_TRUE(result.ok()) << result.error().message();
  for (const auto& line : systemLines()) {
    EXPECT_THAT(line, Not(HasSubstr("package install required"))) << line;
  }
  EXPECT_THAT(words(), Contains("npm install --no-audit --no-fund"));
}

// Called directly on the project directory; removing one package makes missing exactly that one.
TEST_F(RunnerTest, InstalledPackagesSatisfyPackageJSON) {
  writeProject();
  for (const char* name : {"next", "react", "eslint"}) {
    write("node_modules/" + std::string(name) + "/package.json", "{}");
  }
  auto check = packageJSONDependenciesInstalled(project.path());
  ASSERT_TRUE(check.ok());
  EXPECT_TRUE(check->ready);
  fs::remove_all(project / "node_modules/eslint");
  check = packageJSONDependenciesInstalled(project.path());
  ASSERT_TRUE(check.ok());
  EXPECT_FALSE(check->ready);
  EXPECT_THAT(check->missing, ElementsAre("eslint"));
}

// No package.json: not ready, nothing missing, no error. Dependencies given as an array instead of
// an object make the check fail. A scoped name resolves to nested directories, and a directory
// named package.json does not count as installed.
TEST_F(RunnerTest, DependencyTestEdgeCases) {
  auto missing = packageJSONDependenciesInstalled(project.path());
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->ready);
  EXPECT_THAT(missing->missing, IsEmpty());

  write("package.json", R"({"name":"x"})");  // no dependencies: ready without node_modules
  EXPECT_TRUE(packageJSONDependenciesInstalled(project.path())->ready);

  write("package.json", R"({"dependencies":["next"]})");
  EXPECT_FALSE(packageJSONDependenciesInstalled(project.path()).ok());

  write("node_modules/@scope/pkg/package.json", "{}");
  EXPECT_TRUE(*nodePackageInstalled(project.path(), "@scope/pkg"));
  fs::create_directories(project / "node_modules/dir/package.json");
  EXPECT_FALSE(*nodePackageInstalled(project.path(), "dir"));
  EXPECT_FALSE(*nodePackageInstalled(project.path(), "absent"));
}

// tsconfig.json adds nothing to the tool list, which already includes the TypeScript tools because
// open-next.config.ts is written for every build.
TEST_F(RunnerTest, TypeScriptProjectsGetTheTypeScriptTools) {
  writeProject();
  write("tsconfig.json", "{}");
  auto result = runBuild();
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_THAT(words(), Contains("npm install --save-dev --no-audit --no-fund "
                                "@opennextjs/cloudflare@latest wrangler@latest typescript@latest "
                                "@types/react@latest @types/node@latest"));
}

// Files under node_modules and .next are ignored, and the upper-case .TS extension does not count;
// a .d.ts file elsewhere does.
TEST_F(RunnerTest, TypeScriptDetection) {
  write("node_modules/x/index.ts", "");
  write(".next/types/a.tsx", "");
  write("app/page.js", "");
  write("app/page.TS", "");
  EXPECT_FALSE(*projectUsesTypeScript(project.path()));
  write("lib/types.d.ts", "");
  EXPECT_TRUE(*projectUsesTypeScript(project.path()));
  fs::remove(project / "lib/types.d.ts");
  // The generated OpenNext configuration is a TypeScript file like any other.
  write("open-next.config.ts", "");
  EXPECT_TRUE(*projectUsesTypeScript(project.path()));
  // Specs come in a fixed order; once wrangler and @types/node are installed only those two drop
  // out and the rest keep their order.
  auto specs = missingOpenNextBuildDependencySpecs(project.path());
  ASSERT_TRUE(specs.ok());
  EXPECT_THAT(*specs,
              ElementsAre("@opennextjs/cloudflare@latest", "wrangler@latest", "typescript@latest",
                          "@types/react@latest", "@types/node@latest"));
  write("node_modules/wrangler/package.json", "{}");
  write("node_modules/@types/node/package.json", "{}");
  EXPECT_THAT(
      *missingOpenNextBuildDependencySpecs(project.path()),
      ElementsAre("@opennextjs/cloudflare@latest", "typescript@latest", "@types/react@latest"));
}

// The missing .open-next check comes after the stage is logged as completed, so the last system
// line is still the completion line.
TEST_F(RunnerTest, BuildWithoutOutputFailsAfterItsStageLine) {
  writeProject();
  auto result = runBuild({"FAKE_BUILD_NO_OUTPUT=1"});
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error().message(),
              HasSubstr("OpenNext build completed without .open-next output: "));
  EXPECT_EQ(systemLines().back(), "stage opennext_build completed in <d>");
}

// The error names the builder by its relative path and carries the script's exit status 3.
TEST_F(RunnerTest, BuildFailureNamesTheBuilder) {
  writeProject();
  auto result = runBuild({"FAKE_BUILD_FAIL=1"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(),
            "node_modules/.bin/opennextjs-cloudflare failed: exit status 3");
}

// The script backgrounds sleep and waits on it, so sleep is a grandchild of npm; no warning after
// the one-second time-out shows the kill reached the whole process group.
TEST_F(RunnerTest, InstallTimeOutKillsTheInstallerAndItsChildren) {
  writeProject();
  build.Metadata = JSON::parse(R"({"build_policy":{"install_timeout_seconds":1}})");
  auto result = runBuild({"FAKE_INSTALL_SLEEP=60"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "npm timed out: context deadline exceeded");
  EXPECT_THAT(log.messages("error"), ElementsAre("npm timed out; killing process group"));
  EXPECT_THAT(log.messages("warning"), IsEmpty());  // the sleeping grandchild died too
}

// 9223372036854775807 is the largest signed 64-bit value; the first two values sit on either side
// of that value divided by 10^9. For all three the build must succeed with no error lines.
TEST_F(RunnerTest, TimeOutsPastWhatTheClockHoldsAreNoPracticalLimit) {
  writeProject();
  for (std::string seconds : {"9223372036", "9223372037", "9223372036854775807"}) {
    SCOPED_TRACE(seconds);
    build.Metadata = JSON::parse(R"({"build_policy":{"install_timeout_seconds":)" + seconds +
                                 R"(,"build_timeout_seconds":)" + seconds + "}}");
    auto result = runBuild();
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_THAT(log.messages("error"), IsEmpty());
  }
}

// A blank archive path (after trimming) and ids ".", "..", " . " and "/.." are all refused; the
// work directory stays empty and nothing is logged, so these checks come before any disk or log
// activity.
TEST_F(RunnerTest, BlankArchiveAndDotIDsAreRefusedBeforeTheDisk) {
  auto blank =
      runner.RunOpenNextWithOptions(Cancellation::never(systemClock()), build, "  ", log.log(), {});
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().message(), "source archive is required");
  for (const char* id : {".", "..", " . ", "/.."}) {
    build.ID = id;
    auto result = runner.RunOpenNextWithOptions(Cancellation::never(systemClock()), build,
                                                "x.tar.gz", log.log(), {});
    EXPECT_FALSE(result.ok()) << id;
  }
  EXPECT_TRUE(fs::is_empty(work.path()));
  EXPECT_TRUE(log.lines().empty());
}

// With CacheSourceDir set, .next/cache in the build directory is a symlink to the project's cache.
// The builder writes through it, so after the workspace is removed the project keeps its old entry
// and gains written-by-build.
TEST_F(RunnerTest, CacheLinkServesTheBuildAndSurvivesCleanUp) {
  writeProject();
  write(".next/cache/old-entry", "cached");
  std::string workspacePath;
  {
    auto workspace = LocalBuildWorkspace::create(temporaryDirectory(Environment::fromProcess()));
    ASSERT_TRUE(workspace.ok());
    workspacePath = (*workspace)->path();
    runner = NewBuildRunner(workspacePath, 45min, systemProcessRunner(), systemClock(), {});
    BuildRunOptions options;
    options.CacheSourceDir = project.path();
    auto result = runBuild({}, options);
    ASSERT_TRUE(result.ok()) << result.error().message();
    std::string link = result->OutputArtifactPath + "/.next/cache";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), project / ".next/cache");
    EXPECT_THAT(systemLines(), Contains("linked .next/cache from " + (project / ".next/cache")));
    ASSERT_TRUE(
        ArchiveOpenNextOutput(result->OutputArtifactPath, (*workspace)->artifactPath()).ok());
    EXPECT_TRUE(fs::is_regular_file((*workspace)->artifactPath()));
  }
  // Leaving the scope destroys the workspace, which removes its directory; the link goes with it
  // but not its target.
  EXPECT_FALSE(fs::exists(workspacePath));
  EXPECT_EQ(*readWholeFile(project / ".next/cache/old-entry"), "cached");
  EXPECT_EQ(*readWholeFile(project / ".next/cache/written-by-build"), "built\n");
}

// The project has no .next/cache, so no link and no "cache from" line appear; symlink_status would
// also catch a dangling link.
TEST_F(RunnerTest, NoCacheDirectoryMeansNoCacheLines) {
  writeProject();
  BuildRunOptions options;
  options.CacheSourceDir = project.path();  // without .next/cache
  auto result = runBuild({}, options);
  ASSERT_TRUE(result.ok()) << result.error().message();
  for (const auto& line : log.lines()) EXPECT_THAT(line.message, Not(HasSubstr("cache from")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(buildDir() + "/.next/cache")));
}

// In each case the workspace directory is gone once its scope ends, whether the build succeeded,
// failed or produced no output, and the project's cache file survives every time.
TEST_F(RunnerTest, WorkspaceIsGoneOnEveryPath) {
  struct Case {
    const char* name;
    std::vector<std::string> extraEnv;
    bool buildSucceeds;
  } cases[] = {
      {"success", {}, true},
      {"build failure", {"FAKE_BUILD_FAIL=1"}, false},
      {"no output", {"FAKE_BUILD_NO_OUTPUT=1"}, false},
  };
  writeProject();
  write(".next/cache/keep", "k");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string workspacePath;
    {
      auto workspace = LocalBuildWorkspace::create(temporaryDirectory(Environment::fromProcess()));
      ASSERT_TRUE(workspace.ok());
      workspacePath = (*workspace)->path();
      EXPECT_THAT(fs::path(workspacePath).filename().string(), HasSubstr("tarvel-local-build-"));
      runner = NewBuildRunner(workspacePath, 45min, systemProcessRunner(), systemClock(), {});
      BuildRunOptions options;
      options.CacheSourceDir = project.path();
      auto result = runBuild(c.extraEnv, options);
      EXPECT_EQ(result.ok(), c.buildSucceeds);
      if (result.ok()) {
        EXPECT_TRUE(
            ArchiveOpenNextOutput(result->OutputArtifactPath, (*workspace)->artifactPath()).ok());
      }
    }
    EXPECT_FALSE(fs::exists(workspacePath));
    EXPECT_TRUE(fs::exists(project / ".next/cache/keep"));
  }
}

// A root that is blank after trimming falls back to the default, while a non-blank root is kept
// with its spaces; a zero time-out becomes 30 minutes.
TEST(RunnerSettings, NewBuildRunnerDefaults) {
  BuildRunner runner = NewBuildRunner("  ", Duration(0), systemProcessRunner(), systemClock(), {});
  EXPECT_EQ(runner.WorkRoot, "data/app_build_worker");
  EXPECT_EQ(runner.Timeout, std::chrono::minutes(30));
  runner = NewBuildRunner(" /tmp/x ", std::chrono::minutes(45), systemProcessRunner(),
                          systemClock(), {});
  EXPECT_EQ(runner.WorkRoot, " /tmp/x ");
  EXPECT_EQ(runner.Timeout, std::chrono::minutes(45));
}

// Under one second values round to 1 ms: 999600 µs is 999.6 ms, giving 1000 ms, printed "1s"; 400
// µs gives "0s". From one second on they round to 100 ms: 1250 ms gives "1.3s" and 123440 ms gives
// "2m3.4s".
TEST(RunnerSettings, BuildDurations) {
  using std::chrono::milliseconds;
  struct Case {
    Duration d;
    const char* text;
  } cases[] = {
      {Duration(0), "0s"},
      {milliseconds(350), "350ms"},
      {milliseconds(1250), "1.3s"},
      {milliseconds(123440), "2m3.4s"},
      {std::chrono::microseconds(999600), "1s"},
      {std::chrono::microseconds(400), "0s"},
      {std::chrono::minutes(60), "1h0m0s"},
      {std::chrono::seconds(60), "1m0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatBuildDuration(c.d), c.text);
}

// npm uses ci only when package-lock.json exists. isNPMCICommand needs both the npm program and
// the ci verb, and an unknown manager such as "bun" falls back to npm's dev install.
TEST(RunnerSettings, InstallCommands) {
  orvanta::testing::TempDir dir;
  EXPECT_THAT(installCommand("npm", dir.path()),
              ElementsAre("npm", "install", "--no-audit", "--no-fund"));
  std::ofstream(dir / "package-lock.json") << "{}";
  EXPECT_THAT(installCommand("npm", dir.path()),
              ElementsAre("npm", "ci", "--no-audit", "--no-fund"));
  EXPECT_TRUE(isNPMCICommand({"npm", "ci"}));
  EXPECT_FALSE(isNPMCICommand({"npm"}));
  EXPECT_FALSE(isNPMCICommand({"corepack", "ci"}));
  EXPECT_THAT(devDependencyInstallCommand("bun", {"a@latest"}),
              ElementsAre("npm", "install", "--save-dev", "--no-audit", "--no-fund", "a@latest"));
}

}  // namespace
}  // namespace orvanta::appdeploy
