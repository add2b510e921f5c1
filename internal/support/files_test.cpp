#include "internal/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

using orvanta::testing::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(ReadWholeFile, ReadsEveryByteAndNamesAMissingFile) {
  TempDir dir;
  std::string bytes("a\0b\n", 4);
  bytes += std::string(200000, 'x');
  ASSERT_TRUE(writeFileAtomic(dir / "f", bytes, 0600));
  auto read = readWholeFile(dir / "f");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytes);

  auto missing = readWholeFile(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find(dir / "nope"), std::string::npos);
}

TEST(ReadRegularFile, ReadsFilesAndLinksToThemWithinTheLimit) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "f", "12345", 0600));
  ASSERT_EQ(::symlink((dir / "f").c_str(), (dir / "link").c_str()), 0);
  for (const std::string& path : {dir / "f", dir / "link"}) {
    auto read = readRegularFile(path, 5);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, "12345");
  }
  auto large = readRegularFile(dir / "f", 4);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().message(), "read " + (dir / "f") + ": larger than 4 bytes");
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir / "pipe", "read " + (dir / "pipe") + ": not a regular file"},
      {"/dev/null", "read /dev/null: not a regular file"},
      {dir / "sub", "read " + (dir / "sub") + ": Is a directory"},
      {dir / "nope", "stat " + (dir / "nope") + ": No such file or directory"},
  };
  for (const auto& [path, error] : cases) {
    auto read = readRegularFile(path, 100);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().message(), error);
  }
}

TEST(MakeDirectories, CreatesMissingParentsAndLeavesExistingOnes) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "old").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "old").c_str(), 0751), 0);
  UmaskGuard mask(022);
  ASSERT_TRUE(makeDirectories(dir / "old/a/b/", 0700));
  EXPECT_EQ(modeOf(dir / "old"), 0751u);
  EXPECT_EQ(modeOf(dir / "old/a"), 0700u);
  EXPECT_EQ(modeOf(dir / "old/a/b"), 0700u);
  EXPECT_TRUE(makeDirectories(dir / "old/a/b", 0700));  // all there already
}

TEST(MakeDirectories, FailsWhenAFileIsInTheWay) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "file", "x", 0600));
  auto made = makeDirectories(dir / "file/sub", 0700);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message().find("file"), std::string::npos);
}

TEST(WriteFileAtomic, SetsTheExactModeWhateverTheUmaskAndTheOlderFile) {
  TempDir dir;
  std::string path = dir / "config.json";
  ASSERT_TRUE(writeFileAtomic(path, "old", 0644));
  ASSERT_EQ(modeOf(path), 0644u);
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    UmaskGuard guard(mask);
    ASSERT_TRUE(writeFileAtomic(path, "new", 0600));
    EXPECT_EQ(modeOf(path), 0600u) << "umask " << mask;
  }
  EXPECT_EQ(*readWholeFile(path), "new");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"config.json"});  // no temporaries
}

TEST(WriteFileAtomic, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "victim", "precious", 0644));
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
  ASSERT_TRUE(writeFileAtomic(dir / "link", "mine", 0600));
  EXPECT_EQ(*readWholeFile(dir / "victim"), "precious");
  EXPECT_EQ(modeOf(dir / "victim"), 0644u);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "link")));
  EXPECT_EQ(*readWholeFile(dir / "link"), "mine");
}

TEST(WriteFileAtomic, FailureLeavesNoTemporaryBehind) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0700), 0);
  auto overDirectory = writeFileAtomic(dir / "taken", "x", 0600);
  EXPECT_FALSE(overDirectory);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(namesIn(dir / "taken").empty());

  EXPECT_FALSE(writeFileAtomic(dir / "missing/f", "x", 0600));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace orvanta
