/*
 * Tests the OpenNext preparation functions against real temporary project trees. A ProjectDir
 * wraps a TempDir that each case creates and destroys, and it writes, reads and checks files by
 * relative path. The edge-runtime tests cover which texts are refused, which files and folders are
 * passed over, and the walk order of the listed files. The config tests cover which project files
 * suppress the defaults, the default texts and their modes, and worker names. The patch fixture
 * covers a single idempotent replacement, hard-linked and symlinked helpers, and helpers it leaves
 * untouched.
 */
#include "internal/appdeploy/opennext_prepare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "internal/support/files.h"
#include "internal/testsupport/recording_log.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::LogLine;
using testing::RecordingLog;

// Test helper that owns one temporary directory; every name it takes is relative to that
// directory.
class ProjectDir {
 public:
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& text) const {
    // Creates missing parent folders, so a name such as "app/api/route.ts" can be written in one
    // call.
    fs::create_directories(fs::path(dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    auto text = readWholeFile(dir_ / name);
    // A sentinel text instead of a failure, so a missing file shows up as a plain mismatch in
    // EXPECT_EQ.
    return text ? *text : "<missing>";
  }
  // symlink_status does not follow links, so a dangling link still counts as existing.
  bool exists(const std::string& name) const { return fs::exists(fs::symlink_status(dir_ / name)); }

 private:
  orvanta::testing::TempDir dir_;
};

// Must match the message in validateOpenNextRuntimeCompatibility word for word; only the file list
// changes.
std::string edgeError(const std::string& files) {
  return "Next.js Edge runtime is not supported by Kelbrin's OpenNext Cloudflare deployment; "
         "remove export const runtime=\"edge\" or set runtime=\"nodejs\". Found edge runtime "
         "declarations in: " +
         files;
}

TEST(OpenNextEdgeCheck, WhichTextsCount) {
  struct Case {
    const char* text;
    bool refused;
  } cases[] = {
      {"export const runtime = 'edge'", true},
      {"export   const\nruntime=\"experimental-edge\"", true},
      {"const config = { runtime: \"experimental-edge\" }", true},
      {"export const runtime = \"edge'", true},  // the quotes need not match
      {"const myruntime: 'edge'", true},         // no word boundary
      {"runtime = \"edge\"", false},
      {"export const runtime = 'nodejs'", false},
      {"export const runtime = edge", false},
  };
  // Each case gets a fresh directory, so a refused text cannot leak into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ProjectDir project;
    // The leading comment line shows that a match need not be at the start of the file.
    project.write("app/api/route.ts", std::string("// x\n") + c.text + "\n");
    Status status = validateOpenNextRuntimeCompatibility(project.path());
    // A refusal must name exactly the one file that was written.
    EXPECT_EQ(!status.ok(), c.refused);
    if (!status.ok()) {
      EXPECT_EQ(status.error().message(), edgeError("app/api/route.ts"));
    }
  }
}

TEST(OpenNextEdgeCheck, SkipsOutputAndDependencyFoldersAndOtherFiles) {
  ProjectDir project;
  const std::string edge = "export const runtime = 'edge';\n";
  for (const char* name : {"node_modules/x/index.js", "dist/a.js", "build/b.js", ".next/c.js",
                           ".open-next/d.js", ".git/e.js", "src/nested/node_modules/f.js",
                           "app/page.TS", "app/notes.md", "app/page.js.txt"}) {
    project.write(name, edge);
  }
  // 3 << 20 is 3145728 spaces, over the 2097152-byte limit, so the file is skipped before it is
  // read.
  project.write("app/big.js", edge + std::string(3 << 20, ' '));    // over 2 MiB: passed over
  // Reading a FIFO with no writer would block the test; passing means the scan never opened it.
  ASSERT_EQ(::mkfifo((project / "app/pipe.js").c_str(), 0600), 0);  // never opened
  // The link points at an edge file under node_modules; passing shows the link is not followed.
  ASSERT_EQ(::symlink("../node_modules/x/index.js", (project / "app/link.js").c_str()), 0);
  EXPECT_TRUE(validateOpenNextRuntimeCompatibility(project.path()).ok());

  // Its extension is ".ts" from the last dot, so this file is scanned and refused.
  project.write("app/z.d.ts", edge);  // a declaration file counts
  Status status = validateOpenNextRuntimeCompatibility(project.path());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), edgeError("app/z.d.ts"));
}

// Seven matching files; only five may be named.
TEST(OpenNextEdgeCheck, ListsTheFirstFiveInWalkOrder) {
  ProjectDir project;
  for (const char* name :
       {"b/7.mjs", "a/2.tsx", "a/1.jsx", "c.cjs", "b/6.mts", "a/sub/3.cts", "a/4.js"}) {
    project.write(name, "x = { runtime: 'edge' }");
  }
  Status status = validateOpenNextRuntimeCompatibility(project.path());
  ASSERT_FALSE(status.ok());
  // The expected list follows name order: within "a" 1, 2 and 4 come before "sub", and "b/7.mjs"
  // and "c.cjs" are sixth and seventh, so they are not listed.
  EXPECT_EQ(status.error().message(), edgeError("a/1.jsx, a/2.tsx, a/4.js, a/sub/3.cts, b/6.mts"));
}

TEST(OpenNextConfig, NextConfigOnlyWhenNoneExists) {
  const std::string expected =
      "const nextConfig = {\n  experimental: {\n    cpus: 1,\n  },\n};\n\nexport default "
      "nextConfig;\n";
  // Pins the exact length of the default text, so any change to the constant is caught here as
  // well.
  ASSERT_EQ(expected.size(), 88u);
  for (const char* existing : {"next.config.js", "next.config.mjs", "next.config.ts"}) {
    ProjectDir project;
    project.write(existing, "mine");
    ASSERT_TRUE(ensureNextConfig(project.path()).ok());
    EXPECT_EQ(project.read(existing), "mine");
    // For next.config.mjs the file read back is the project's own file, so no absence check
    // applies.
    if (std::string(existing) != "next.config.mjs") {
      EXPECT_FALSE(project.exists("next.config.mjs"));
    }
  }
  ProjectDir project;
  // A .cjs config is not one of the recognized names, so the default is still written next to it.
  project.write("next.config.cjs", "old");
  ASSERT_TRUE(ensureNextConfig(project.path()).ok());
  EXPECT_EQ(project.read("next.config.mjs"), expected);
  struct stat info {};
  ASSERT_EQ(::stat((project / "next.config.mjs").c_str(), &info), 0);
  // Generated files are written with mode 0600; only the permission bits are compared.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OpenNextConfig, DefaultOpenNextAndWranglerFiles) {
  const std::string openNext =
      "import { defineCloudflareConfig } from \"@opennextjs/cloudflare\";\n\nexport default "
      "defineCloudflareConfig();\n";
  ASSERT_EQ(openNext.size(), 107u);
  ProjectDir project;
  // Starting from an empty directory, all three files are created, and "My Shop" becomes
  // "my-shop".
  ASSERT_TRUE(ensureOpenNextWranglerConfig(project.path(), "My Shop").ok());
  EXPECT_EQ(project.read("open-next.config.ts"), openNext);
  EXPECT_EQ(project.read("open-next.config.mjs"), openNext);
  EXPECT_EQ(project.read("wrangler.toml"),
            "name = \"my-shop\"\n"
            "main = \".open-next/worker.js\"\n"
            "compatibility_date = \"2024-09-23\"\n"
            "compatibility_flags = [\"nodejs_compat\"]\n"
            "\n"
            "[assets]\n"
            "directory = \".open-next/assets\"\n"
            "binding = \"ASSETS\"\n");
}

TEST(OpenNextConfig, ProjectFilesAreKept) {
  ProjectDir project;
  project.write("open-next.config.ts", "export default {};\n");
  project.write("wrangler.jsonc", "{}");
  ASSERT_TRUE(ensureOpenNextWranglerConfig(project.path(), "x").ok());
  EXPECT_EQ(project.read("open-next.config.ts"), "export default {};\n");
  // The .mjs is copied from the project's .ts, not from the default text.
  EXPECT_EQ(project.read("open-next.config.mjs"), "export default {};\n");
  // wrangler.jsonc counts as a Wrangler file, so no wrangler.toml is added.
  EXPECT_FALSE(project.exists("wrangler.toml"));

  ProjectDir withMjs;
  withMjs.write("open-next.config.mjs", "mine");
  withMjs.write("wrangler.json", "{}");
  ASSERT_TRUE(ensureOpenNextWranglerConfig(withMjs.path(), "x").ok());
  // An existing .mjs is kept even though the .ts was generated fresh.
  EXPECT_EQ(withMjs.read("open-next.config.mjs"), "mine");
}

TEST(OpenNextConfig, WorkerNames) {
  EXPECT_EQ(wranglerWorkerName("My Shop"), "my-shop");
  EXPECT_EQ(wranglerWorkerName("App_1.v2"), "app_1.v2");
  EXPECT_EQ(wranglerWorkerName(""), "kelbrin-app");
  // Every byte is dropped ('/', '!' and the multi-byte '€'), so the fallback name is used.
  EXPECT_EQ(wranglerWorkerName("/€!"), "kelbrin-app");
  // Non-ASCII letters vanish while the space turns into '-'.
  EXPECT_EQ(wranglerWorkerName("héllo wörld"), "hllo-wrld");
}

// Copies the helper path and the statement texts so that the tests fail if the production
// constants drift.
class OpenNextPatch : public ::testing::Test {
 protected:
  const std::string helper = "node_modules/@opennextjs/aws/dist/build/helper.js";
  const std::string statement =
      "fs.copyFileSync(path.join(inputDir, isEdge ? \"open-next.config.edge.mjs\" : "
      "\"open-next.config.mjs\"), path.join(outputDir, \"open-next.config.mjs\"));";
  const std::string replacement =
      "// kelbrin chmod open-next config: OpenNext may copy over a write-only placeholder in "
      "Linux containers.\n"
      "    const kelbrinOpenNextConfigDest = path.join(outputDir, \"open-next.config.mjs\");\n"
      "    try { fs.rmSync(kelbrinOpenNextConfigDest, { force: true }); } catch {}\n"
      "    fs.copyFileSync(path.join(inputDir, isEdge ? \"open-next.config.edge.mjs\" : "
      "\"open-next.config.mjs\"), kelbrinOpenNextConfigDest);\n"
      "    try { fs.chmodSync(kelbrinOpenNextConfigDest, 0o644); } catch {}";
  ProjectDir project;
  RecordingLog record;
};

TEST_F(OpenNextPatch, ReplacesTheFirstCopyStatementOnce) {
  // Pins the length of the replacement text.
  ASSERT_EQ(replacement.size(), 464u);
  // Two identical statements: the first one is replaced and the second is kept.
  std::string original = "a();\n    " + statement + "\n    " + statement + "\nb();\n";
  project.write(helper, original);
  ::chmod((project / helper).c_str(), 0755);
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), record.log()).ok());
  std::string patched = "a();\n    " + replacement + "\n    " + statement + "\nb();\n";
  EXPECT_EQ(project.read(helper), patched);
  EXPECT_THAT(
      record.lines(),
      ElementsAre(LogLine{"system", "patched OpenNext config permissions for Linux build output"}));
  struct stat info {};
  ASSERT_EQ(::stat((project / helper).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  // The second run finds the marker, so the text is unchanged and no second log line is written.
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), record.log()).ok());
  EXPECT_EQ(project.read(helper), patched);
  EXPECT_EQ(record.lines().size(), 1u);
}

TEST_F(OpenNextPatch, HardLinkedStoreCopyIsNotChanged) {
  orvanta::testing::TempDir store;
  std::string stored = store / "helper.js";
  std::ofstream(stored) << statement << "\n";
  fs::create_directories(fs::path(project / helper).parent_path());
  // A hard link models a package-store file shared between projects.
  ASSERT_EQ(::link(stored.c_str(), (project / helper).c_str()), 0);
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), BuildLog()).ok());
  EXPECT_EQ(project.read(helper), replacement + "\n");
  // The store copy keeps its text because the project path now names a new file.
  EXPECT_EQ(*readWholeFile(stored), statement + "\n");
}

TEST_F(OpenNextPatch, LinkLeadingOutsideIsLeftAlone) {
  orvanta::testing::TempDir elsewhere;
  fs::create_directories(elsewhere / "aws/dist/build");
  std::ofstream(elsewhere / "aws/dist/build/helper.js") << statement;
  fs::create_directories(project / "node_modules/@opennextjs");
  // The whole package folder links to a directory outside the project, so the resolved helper is
  // outside.
  fs::create_directory_symlink(elsewhere / "aws", project / "node_modules/@opennextjs/aws");
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), record.log()).ok());
  EXPECT_EQ(*readWholeFile(elsewhere / "aws/dist/build/helper.js"), statement);
  ASSERT_EQ(record.lines().size(), 1u);
  // The skip is reported as a warning, and the outside file stays unchanged.
  EXPECT_EQ(record.lines()[0].stream, "warning");
}

TEST_F(OpenNextPatch, LinkInsideTheBuildCopyIsFollowed) {
  // pnpm's layout: the package folder links into node_modules/.pnpm.
  std::string real = "node_modules/.pnpm/aws@3/node_modules/@opennextjs/aws";
  project.write(real + "/dist/build/helper.js", statement);
  fs::create_directories(project / "node_modules/@opennextjs");
  // A link whose target is inside the project is followed, and the real file is patched.
  fs::create_directory_symlink(project / real, project / "node_modules/@opennextjs/aws");
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), BuildLog()).ok());
  // The file held only the statement, so afterwards it holds only the replacement.
  EXPECT_EQ(project.read(real + "/dist/build/helper.js"), replacement);
}

TEST_F(OpenNextPatch, NothingToDo) {
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), record.log()).ok());  // no file
  // The statement text differs, so the patch finds nothing to replace.
  project.write(helper, "fs.copyFileSync(a, b);\n");  // another OpenNext version
  ASSERT_TRUE(patchOpenNextConfigPermissions(project.path(), record.log()).ok());
  EXPECT_EQ(project.read(helper), "fs.copyFileSync(a, b);\n");
  // Neither the missing helper nor the unmatched one produces a log line.
  EXPECT_THAT(record.lines(), IsEmpty());
}

}  // namespace
}  // namespace orvanta::appdeploy
