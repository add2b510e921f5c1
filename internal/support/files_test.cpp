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

TEST(ReadRegularFile, ReadsOnlyARegularFileWithinTheLimit) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "small", "0123456789", 0600));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "small").c_str(), (dir / "link").c_str()), 0);
  struct Case {
    std::string name;
    std::size_t limit;
    std::string read;  // empty: fails with `error`
    std::string error;
  } cases[] = {
      {"small", 10, "0123456789", ""},
      {"link", 10, "0123456789", ""},  // a link to a regular file is read
      {"small", 9, "", "read " + (dir / "small") + ": larger than 9 bytes"},
      {"fifo", 1 << 20, "", "read " + (dir / "fifo") + ": not a regular file"},
      {"zero", 1 << 20, "", "read " + (dir / "zero") + ": not a regular file"},
      {".", 1 << 20, "", "read " + (dir / ".") + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = readRegularFile(dir / c.name, c.limit);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error().message();
      EXPECT_EQ(*read, c.read);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().message(), c.error);
    }
  }
  EXPECT_FALSE(readRegularFile(dir / "missing", 10));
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

namespace orvanta {
namespace {

TEST(WriteFileAtomicKeepingLink, ReplacesTheTargetOfALinkAndKeepsTheLink) {
  TempDir dir;
  ASSERT_TRUE(makeDirectories(dir / "dotfiles/app", 0700));
  ASSERT_TRUE(makeDirectories(dir / "config", 0700));
  const std::string target = dir / "dotfiles/app/config.json";
  ASSERT_TRUE(writeFileAtomic(target, "old key", 0644));
  // config.json -> hop -> the target: every link is followed.
  ASSERT_EQ(::symlink("../dotfiles/app/config.json", (dir / "config/hop").c_str()), 0);
  ASSERT_EQ(::symlink("hop", (dir / "config/config.json").c_str()), 0);

  ASSERT_TRUE(writeFileAtomicKeepingLink(dir / "config/config.json", "new key", 0600));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/config.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/hop"));
  EXPECT_EQ(*readWholeFile(target), "new key");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(namesIn(dir / "dotfiles/app"), std::vector<std::string>{"config.json"});
  EXPECT_EQ(namesIn(dir / "config"), (std::vector<std::string>{"config.json", "hop"}));
}

TEST(WriteFileAtomicKeepingLink, ReplacesLinksThatLeadToNoFileOfTheUser) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string target;
  } cases[] = {
      {"dangling", dir / "nowhere/config.json"},
      {"device", "/dev/null"},
      {"directory", dir.path()},
      {"loop", dir / "loop"},  // a link to itself does not resolve
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = dir / c.name;
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeFileAtomicKeepingLink(link, "key", 0600));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
    EXPECT_EQ(*readWholeFile(link), "key");
    EXPECT_EQ(modeOf(link), 0600u);
  }
  ASSERT_TRUE(writeFileAtomicKeepingLink(dir / "plain", "file", 0600));  // no link at all
  EXPECT_EQ(*readWholeFile(dir / "plain"), "file");
}

}  // namespace
}  // namespace orvanta
