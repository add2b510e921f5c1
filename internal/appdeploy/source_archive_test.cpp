#include "internal/appdeploy/source_archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <filesystem>

#include "internal/support/crypto.h"
#include "internal/testsupport/archive_fixtures.h"
#include "internal/testsupport/fake_clock.h"
#include "internal/testsupport/scoped_locale.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::appdeploy {
namespace {

using orvanta::testing::FakeClock;
using orvanta::testing::ScopedLocale;
using orvanta::testing::TempDir;

void setModificationTime(const std::string& path, time_t seconds, long nanos) {
  struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Packing with the temporary directory pointed at a fresh folder, so that
// a file left behind would show.
class SourceArchiveTest : public ::testing::Test {
 protected:
  Result<archiveSummary> pack(const std::string& dir) const {
    return createSourceArchive(dir, tempDir_, Cancellation::never(clock_));
  }

  std::vector<std::string> temporaryFiles() const { return testing::treeListing(temp_.path()); }

  TempDir project_;
  TempDir temp_;
  std::string tempDir_ = temp_.path();
  mutable FakeClock clock_;
};

TEST(ShouldIgnoreDeployPath, AppliesTheIgnoreRules) {
  struct Case {
    const char* path;
    bool ignored;
  } cases[] = {
      {".git", true},
      {"node_modules", true},
      {"node_modules/x/y.js", true},
      {".next/cache", true},
      {"dist", true},
      {"data", true},
      {"coverage", true},
      {".wrangler/state", true},
      {".vercel", true},
      {".turbo", true},
      {".cache", true},
      {"src/dist/a.js", false},
      {"packages/x/dist", false},
      {"src/node_modules", false},
      {".env", true},
      {"a/b/.env", true},
      {".env.local", true},
      {"src/.env.example", true},
      {".env.", true},
      {"env.example", false},
      {".envrc", false},
      {".env", true},
      {".DS_Store", true},
      {"x/.DS_Store", true},
      {"tarvel-source.tar.gz", true},
      {"x/tarvel-source.tar.gz", true},
      {".dev.vars", true},
      {"worker/.dev.vars", true},
      {".dev.vars.production", true},
      {"dev.vars", false},
      {".dev.varsity", false},
      {"src/app.ts", false},
      {"database", false},
      {"src/data", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shouldIgnoreDeployPath(c.path), c.ignored) << c.path;
}

TEST_F(SourceArchiveTest, PacksKeptFilesInWalkOrderWithMode0600AndRoundedTimes) {
  std::string root = project_.path();
  for (const char* name : {"a.txt",
                           "a/b.txt",
                           "node_modules/pkg/index.js",
                           ".next/x",
                           "dist/out.js",
                           "packages/p/dist/lib.js",
                           ".env",
                           ".env.local",
                           "src/.env.example",
                           "env.example",
                           ".envrc",
                           "data",
                           "coverage",
                           ".dev.vars",
                           ".dev.vars.staging",
                           "worker/.dev.vars",
                           ".DS_Store",
                           "tarvel-source.tar.gz",
                           "src/\xc3\xa9t\xc3\xa9.ts",
                           ".git/HEAD"}) {
    testing::writeBytes(root + "/" + name, std::string("content of ") + name);
  }
  std::string longName = "src/" + std::string(120, 'd') + "/" + std::string(120, 'f') + ".ts";
  testing::writeBytes(root + "/" + longName, "long");
  std::filesystem::create_directories(root + "/empty/inner");
  ASSERT_EQ(::symlink("a.txt", (root + "/link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("src", (root + "/link-to-dir").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((root + "/a.txt").c_str(), 0755), 0);
  setModificationTime(root + "/a.txt", 1700000000, 499999999);
  setModificationTime(root + "/a/b.txt", 1700000000, 500000000);

  auto summary = pack(root);
  ASSERT_TRUE(summary) << summary.error().message();
  std::vector<std::string> order{".envrc",
                                 "a/b.txt",
                                 "a.txt",
                                 "env.example",
                                 "packages/p/dist/lib.js",
                                 longName,
                                 "src/\xc3\xa9t\xc3\xa9.ts"};
  std::string listed;
  for (const std::string& name : order) listed += name + "\n";
  EXPECT_EQ(testing::runTool({"tar", "-tzf", summary->Path}, temp_.path()), listed);
  EXPECT_EQ(summary->Files, 7);

  std::string out = temp_ / "out";
  std::filesystem::create_directories(out);
  testing::runTool({"tar", "-xpzf", summary->Path, "-C", out}, temp_.path());
  for (const std::string& name : order) {
    struct stat info {};
    ASSERT_EQ(::lstat((out + "/" + name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    EXPECT_EQ(testing::readBytes(out + "/" + name), testing::readBytes(root + "/" + name)) << name;
  }
  struct stat a {};
  struct stat b {};
  ASSERT_EQ(::stat((out + "/a.txt").c_str(), &a), 0);
  ASSERT_EQ(::stat((out + "/a/b.txt").c_str(), &b), 0);
  EXPECT_EQ(a.st_mtime, 1700000000);
  EXPECT_EQ(b.st_mtime, 1700000001);

  std::string bytes = testing::readBytes(summary->Path);
  EXPECT_EQ(summary->SizeBytes, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(summary->Sha256, sha256Hex(bytes));
  std::string base = std::filesystem::path(summary->Path).filename().string();
  EXPECT_EQ(std::filesystem::path(summary->Path).parent_path().string(), temp_.path());
  EXPECT_EQ(base.rfind("tarvel-source-", 0), 0u) << base;
  EXPECT_TRUE(base.ends_with(".tar.gz")) << base;
  struct stat file {};
  ASSERT_EQ(::stat(summary->Path.c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
}

TEST_F(SourceArchiveTest, PacksAnEmptyProjectAndOneGivenThroughALink) {
  auto empty = pack(project_.path());
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->Files, 0);
  EXPECT_EQ(testing::runTool({"tar", "-tzf", empty->Path}, temp_.path()), "");
  std::filesystem::remove(empty->Path);

  testing::writeBytes(project_ / "real/f.txt", "f");
  ASSERT_EQ(::symlink((project_ / "real").c_str(), (project_ / "alias").c_str()), 0);
  auto linked = pack(project_ / "alias");
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_EQ(testing::runTool({"tar", "-tzf", linked->Path}, temp_.path()), "f.txt\n");
}

TEST_F(SourceArchiveTest, FileNamesThatAreNoUtf8KeepTheirBytesForReadersUnderAUtf8Locale) {
  // One fits the ustar name field, the other needs an extended header.
  std::vector<std::string> names{"caf\xe9.txt", "src/caf\xe9-" + std::string(150, 'f') + ".ts"};
  for (const std::string& name : names) testing::writeBytes(project_ / name, "x");
  auto summary = pack(project_.path());
  ASSERT_TRUE(summary) << summary.error().message();

  ScopedLocale utf8(LC_CTYPE, "C.UTF-8");
  ASSERT_TRUE(utf8.active());
  auto entries = testing::libarchiveEntries(testing::readBytes(summary->Path));
  ASSERT_TRUE(entries) << entries.error().message();
  std::vector<std::string> read;
  for (const testing::LibarchiveEntry& entry : *entries) read.push_back(entry.name);
  std::sort(read.begin(), read.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(read, names);
}

TEST_F(SourceArchiveTest, FileSizeLimitAtItsBoundaryLeavesNoFileOnFailure) {
  std::string big = project_ / "big.bin";
  ASSERT_EQ(::truncate((testing::writeBytes(big, ""), big).c_str(), SourceArchiveMaxFileBytes), 0);
  auto exact = pack(project_.path());
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->Files, 1);
  std::filesystem::remove(exact->Path);

  ASSERT_EQ(::truncate(big.c_str(), SourceArchiveMaxFileBytes + 1), 0);
  auto over = pack(project_.path());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(),
            "file big.bin is too large for source upload (104857600 bytes max)");
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(SourceArchiveTest, FileCountLimitAtItsBoundaryLeavesNoFileOnFailure) {
  for (int dir = 0; dir < 50; ++dir) {
    std::string folder = project_ / ("d" + std::to_string(dir));
    std::filesystem::create_directories(folder);
    for (int file = 0; file < 1000; ++file) {
      int fd = ::open((folder + "/" + std::to_string(file)).c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
  }
  auto exact = pack(project_.path());
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->Files, 50000);
  std::filesystem::remove(exact->Path);

  testing::writeBytes(project_ / "one-more", "");
  auto over = pack(project_.path());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "too many files in source directory (50000 max)");
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(SourceArchiveTest, ADirectoryThatCannotBeOpenedEndsThePackingAndLeavesNoFile) {
  testing::makeDeepTree(project_ / "src", 40);
  Status failed = okStatus();
  {
    testing::FewDescriptors few(8);
    auto packed = pack(project_.path());
    if (!packed) failed = packed.error();
  }
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("Too many open files"), std::string::npos)
      << failed.error().message();
  EXPECT_EQ(failed.error().message().rfind("open directory " + (project_ / "src/d"), 0), 0u);
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(SourceArchiveTest, RefusesMissingAndNonDirectoryProjects) {
  testing::writeBytes(project_ / "file.txt", "x");
  auto notDir = pack(project_ / "file.txt");
  ASSERT_FALSE(notDir);
  EXPECT_EQ(notDir.error().message(), project_ / "file.txt" + " is not a directory");
  auto missing = pack(project_ / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "stat " + (project_ / "nope") + ": No such file or directory");
  EXPECT_TRUE(temporaryFiles().empty());

  auto noTemp =
      createSourceArchive(project_.path(), project_ / "missing-temp", Cancellation::never(clock_));
  ASSERT_FALSE(noTemp);
  EXPECT_EQ(
      noTemp.error().message().rfind("create temporary file " + (project_ / "missing-temp"), 0), 0u)
      << noTemp.error().message();
}

TEST_F(SourceArchiveTest, AThrownSwitchStopsThePackingAndLeavesNothing) {
  testing::writeBytes(project_ / "a.txt", "a");
  auto cancel = Cancellation::create(clock_);
  ASSERT_TRUE(cancel);
  cancel->cancel();
  auto packed = createSourceArchive(project_.path(), tempDir_, *cancel);
  ASSERT_FALSE(packed);
  EXPECT_EQ(packed.error().message(), "interrupted");
  EXPECT_TRUE(temporaryFiles().empty());
}

}  // namespace
}  // namespace orvanta::appdeploy
