/*
 * Tests the artifact path filter and the archive writer. They check which relative paths are
 * taken, and what a real tree packs to when listed and extracted by both tar and bsdtar. They also
 * check the modes of the archive and of its created parent, and that a missing output, blank
 * arguments or a failed walk leave no destination file.
 */
#include "internal/appdeploy/artifacts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/testsupport/archive_fixtures.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

using orvanta::testing::TempDir;

// Sets the access and modification times to the same value, on the link itself when path is a
// symbolic link.
void setModificationTime(const std::string& path, time_t seconds, long nanos) {
  struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(IncludeOpenNextArtifactPath, TakesOnlyTheFourTopLevelNames) {
  struct Case {
    const char* path;
    bool included;
  } cases[] = {{".open-next", true},        {".open-next/worker.js", true},
               {"wrangler.json", true},     {"wrangler.jsonc", true},
               {"wrangler.toml", true},     {"sub/wrangler.toml", false},
               {"sub/.open-next/x", false}, {"wrangler.yaml", false},
               {"package.json", false},     {".open-next-old", false}};
  for (const Case& c : cases) EXPECT_EQ(includeOpenNextArtifactPath(c.path), c.included) << c.path;
}

TEST(ArchiveOpenNextOutput, PacksTheOutputFolderAndWranglerFilesInWalkOrder) {
  TempDir dir;
  std::string root = dir / "build";
  for (const char* name :
       {".open-next/worker.js", ".open-next/assets/a.css", "wrangler.toml", "wrangler.json",
        "package.json", "node_modules/x", "sub/wrangler.toml", "sub/.open-next/y"}) {
    testing::writeBytes(root + "/" + name, std::string("content of ") + name);
  }
  // The link and the FIFO sit inside .open-next, yet both must be missing from the archive.
  ASSERT_EQ(::symlink("worker.js", (root + "/.open-next/link.js").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/.open-next/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((root + "/.open-next/worker.js").c_str(), 0751), 0);
  ASSERT_EQ(::chmod((root + "/.open-next/assets").c_str(), 0705), 0);
  // The 0.6 s fraction checks rounding: 1700000000.6 is stored and extracted as 1700000001, while
  // the whole second on assets stays 1600000000.
  setModificationTime(root + "/.open-next/worker.js", 1700000000, 600000000);
  setModificationTime(root + "/.open-next/assets", 1600000000, 0);
  std::string dest = dir / "work/nested/output.tar.gz";

  Status packed = ArchiveOpenNextOutput(root, dest);
  ASSERT_TRUE(packed) << packed.error().message();
  // Only .open-next, its contents and the two top-level Wrangler files appear, in walk order;
  // package.json, node_modules and both entries under sub are absent.
  EXPECT_EQ(testing::runTool({"tar", "-tzf", dest}, dir.path()),
            ".open-next\n.open-next/assets\n.open-next/assets/a.css\n.open-next/worker.js\n"
            "wrangler.json\nwrangler.toml\n");
  struct stat file {};
  ASSERT_EQ(::stat(dest.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  // Neither work nor work/nested existed before the call; the created work directory must have
  // mode 0700.
  ASSERT_EQ(::stat((dir / "work").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0700u);

  for (const char* tool : {"tar", "bsdtar"}) {
    std::string out = dir / (std::string("out-") + tool);
    std::filesystem::create_directories(out);
    // -p keeps the archived permission bits on extraction, so the 0751 and 0705 modes can be
    // checked after each tool.
    testing::runTool({tool, "-xpzf", dest, "-C", out}, dir.path());
    struct stat worker {};
    struct stat assets {};
    ASSERT_EQ(::stat((out + "/.open-next/worker.js").c_str(), &worker), 0) << tool;
    ASSERT_EQ(::stat((out + "/.open-next/assets").c_str(), &assets), 0) << tool;
    EXPECT_EQ(worker.st_mode & 07777, 0751u) << tool;
    EXPECT_EQ(worker.st_mtime, 1700000001) << tool;
    EXPECT_EQ(assets.st_mode & 07777, 0705u) << tool;
    EXPECT_EQ(assets.st_mtime, 1600000000) << tool;
    EXPECT_EQ(testing::readBytes(out + "/.open-next/assets/a.css"),
              "content of .open-next/assets/a.css");
    EXPECT_EQ(testing::treeListing(out),
              (std::vector<std::string>{".open-next d", ".open-next/assets d",
                                        ".open-next/assets/a.css f", ".open-next/worker.js f",
                                        "wrangler.json f", "wrangler.toml f"}))
        << tool;
  }
}

TEST(ArchiveOpenNextOutput, FailsWithoutOutputOrArgumentsAndLeavesNoDest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "build");
  // The build directory exists but holds no .open-next, so the stat check fails before dest is
  // ever opened.
  Status missing = ArchiveOpenNextOutput(dir / "build", dir / "out.tar.gz");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "OpenNext output is missing .open-next: stat " +
                                           (dir / "build/.open-next") +
                                           ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.tar.gz"));

  for (auto [root, dest] :
       {std::pair<std::string, std::string>{" ", dir / "x"}, {dir / "build", "\t"}}) {
    Status blank = ArchiveOpenNextOutput(root, dest);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "root and dest are required");
  }
}

TEST(ArchiveOpenNextOutput, AFailedWalkRemovesTheDest) {
  TempDir dir;
  // A 40-level tree walked under FewDescriptors(8) fails partway with "Too many open files", after
  // dest was already opened; the file must still be gone afterwards.
  testing::makeDeepTree(dir / "build/.open-next", 40);
  Status failed = okStatus();
  {
    testing::FewDescriptors few(8);
    failed = ArchiveOpenNextOutput(dir / "build", dir / "out.tar.gz");
  }
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("Too many open files"), std::string::npos)
      << failed.error().message();
  EXPECT_FALSE(std::filesystem::exists(dir / "out.tar.gz"));
}

}  // namespace
}  // namespace orvanta::appdeploy
