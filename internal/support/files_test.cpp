/*
 * Exercises the bounded readers, the atomic and new-file writers, the directory makers, removeTree
 * and writeUserFile, each test inside its own TempDir. The helpers below check exact permission
 * bits with modeOf, leftover temporaries with namesIn, and independence from the umask with
 * UmaskGuard. FIFOs, devices, directories and symbolic links, some dangling or looping, are placed
 * at the paths to check what each function refuses and the exact error text it gives. A FIFO test
 * only finishes if the code never waits for a writer, so a hang there is itself a failure.
 */
#include "internal/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

using orvanta::testing::TempDir;

// The permission and special bits of the entry itself; lstat means a link is not followed. A
// failed lstat gives 0, so a missing entry never matches an expected mode.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Sorted so that comparisons do not depend on directory iteration order; tests compare whole
// listings to show that no temporary file was left behind.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the process umask for one scope and restores the old one; ::umask returns the previous
// mask, which is kept in previous_.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(ReadWholeFile, ReadsEveryByteAndNamesAMissingFile) {
  TempDir dir;
  // The embedded NUL shows the content is not cut at a zero byte, and the 200000 extra bytes make
  // the read span many buffers.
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

TEST(ReadRegularFileIfExists, ReadsBoundedRegularFilesOnly) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "f", "12345", 0600));
  // The limit is inclusive: a 5-byte file passes with maxBytes 5 and fails with 4.
  auto read = readRegularFileIfExists(dir / "f", 5);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value_or("absent"), "12345");
  auto large = readRegularFileIfExists(dir / "f", 4);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().message(), "read " + (dir / "f") + ": larger than 4 bytes");

  // "f/below" has a regular file as its parent, so lookup fails with "not a directory"; per the
  // header that counts as absent, like a missing name.
  for (const std::string& missing : {dir / "nope", dir / "f/below"}) {
    auto absent = readRegularFileIfExists(missing, 10);
    ASSERT_TRUE(absent) << missing;
    EXPECT_FALSE(*absent);
  }
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto fifo = readRegularFileIfExists(dir / "fifo", 10);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "read " + (dir / "fifo") + ": not a regular file");
  // A directory is an error, not an absent file.
  EXPECT_FALSE(readRegularFileIfExists(dir.path(), 10));
}

TEST(ReadRegularFile, ReadsFilesAndLinksToThemWithinTheLimit) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "f", "12345", 0600));
  // The default linkRule::follow reads through a link at the path.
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

TEST(ReadRegularFileUntil, StopsOnceTheTextIsEnoughAndKeepsTheBounds) {
  TempDir dir;
  // 4 + 2^20 = 1048580 bytes. Per the header, enough is first asked after 64 KiB, so marked ends
  // the read long before the end.
  const std::string text = "mark" + std::string(std::size_t{1} << 20, 'x');
  ASSERT_TRUE(writeFileAtomic(dir / "f", text, 0600));
  auto marked = [](std::string_view soFar) { return soFar.starts_with("mark"); };
  auto early = readRegularFileUntil(dir / "f", text.size(), marked);
  ASSERT_TRUE(early) << early.error().message();
  EXPECT_LT(early->size(), text.size());
  EXPECT_EQ(*early, text.substr(0, early->size()));
  // A predicate that never accepts makes the read run to the end of the file.
  auto never = readRegularFileUntil(dir / "f", text.size(), [](std::string_view) { return false; });
  ASSERT_TRUE(never);
  EXPECT_EQ(*never, text);
  // One byte under the file's size fails even though marked would have stopped early, so the limit
  // is checked against the whole file.
  EXPECT_FALSE(readRegularFileUntil(dir / "f", text.size() - 1, marked));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto fifo = readRegularFileUntil(dir / "fifo", 100, marked);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "read " + (dir / "fifo") + ": not a regular file");
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
  // A link to /dev/zero, which would never reach an end if read; the type check applies to what
  // the link leads to.
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir / "pipe", "read " + (dir / "pipe") + ": not a regular file"},
      {"/dev/null", "read /dev/null: not a regular file"},
      {dir / "zero", "read " + (dir / "zero") + ": not a regular file"},  // a link to a device
      {dir / "sub", "read " + (dir / "sub") + ": not a regular file"},
      {dir / "nope", "open " + (dir / "nope") + ": No such file or directory"},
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
  // chmod after mkdir sets 0751 whatever the umask, so it can be told apart from the 0700 given to
  // the new directories.
  ASSERT_EQ(::chmod((dir / "old").c_str(), 0751), 0);
  UmaskGuard mask(022);
  // A trailing slash is accepted, and the umask 022 does not alter the exact 0700 given to new
  // directories.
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
  // Umask 0277 would clear the owner's write bit, yet 0600 must still come out exactly each time.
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
  // A rename over a directory fails; the temporary made beforehand must be gone afterwards.
  auto overDirectory = writeFileAtomic(dir / "taken", "x", 0600);
  EXPECT_FALSE(overDirectory);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(namesIn(dir / "taken").empty());

  // A missing parent is not created by writeFileAtomic, and nothing is left in dir.
  EXPECT_FALSE(writeFileAtomic(dir / "missing/f", "x", 0600));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
}

TEST(WriteNewFile, CreatesWithTheExactModeAndNeverOverwritesOrFollows) {
  TempDir dir;
  {
    // Umask 0277 would clear owner write, so an exact 0600 shows the mode is set regardless of the
    // umask.
    UmaskGuard guard(0277);
    ASSERT_TRUE(writeNewFile(dir / "new.ts", "text", 0600));
  }
  EXPECT_EQ(modeOf(dir / "new.ts"), 0600u);
  EXPECT_EQ(*readWholeFile(dir / "new.ts"), "text");

  // A second create at the same path fails with an error naming the create step, and the first
  // content stays.
  auto again = writeNewFile(dir / "new.ts", "other", 0600);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message().find("create " + (dir / "new.ts")), std::string::npos);
  EXPECT_EQ(*readWholeFile(dir / "new.ts"), "text");

  // A dangling link is an entry too: nothing is created where it points.
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "dangling").c_str()), 0);
  EXPECT_FALSE(writeNewFile(dir / "dangling", "x", 0600));
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));

  // A missing parent is an error; the listing then shows that none of the failed calls left an
  // entry behind.
  EXPECT_FALSE(writeNewFile(dir / "missing/f", "x", 0600));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "new.ts"}));
}

TEST(ReadRegularFile, RefusesFifosDirectoriesAndFilesPastTheLimit) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "f", "12345", 0600));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(*readRegularFile(dir / "f", 5), "12345");
  auto tooLarge = readRegularFile(dir / "f", 4);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().message(), "read " + (dir / "f") + ": larger than 4 bytes");
  auto fifo = readRegularFile(dir / "fifo", 100);  // must not wait for a writer
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().message(), "read " + (dir / "fifo") + ": not a regular file");
  // A directory path and a missing path both fail.
  EXPECT_FALSE(readRegularFile(dir.path(), 100));
  EXPECT_FALSE(readRegularFile(dir / "missing", 100));
}

TEST(ParentDirectory, IsLexical) {
  // The cut is at the last slash: "a//b" gives "a", so the extra separators before the name are
  // dropped, while "a/b/" gives "a/b" because its last slash comes after "b".
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/c", "a/b"}, {"/c", "/"}, {"c", ""}, {"a//b", "a"}, {"./c", "."}, {"a/b/", "a/b"},
  };
  for (const auto& [path, parent] : cases) EXPECT_EQ(parentDirectory(path), parent) << path;
}

TEST(WriteFileCreatingParents, CreatesFoldersWithTheirModeAndNeedsNoneForABareName) {
  TempDir dir;
  // Umask 077 would remove the group and other bits, so 0755 and 0644 can appear only if both
  // modes are set exactly.
  UmaskGuard mask(077);
  ASSERT_TRUE(writeFileCreatingParents(dir / "a/b/f.json", "{}", 0644, 0755));
  EXPECT_EQ(modeOf(dir / "a"), 0755u);
  EXPECT_EQ(modeOf(dir / "a/b"), 0755u);
  EXPECT_EQ(modeOf(dir / "a/b/f.json"), 0644u);

  const std::string cwd = std::filesystem::current_path();
  // A bare name resolves against the current directory. The old one is restored before the ASSERT,
  // because a failing ASSERT returns early and would leave the process inside the temporary
  // directory.
  std::filesystem::current_path(dir.path());
  Status bare = writeFileCreatingParents("bare.json", "x", 0600, 0700);
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(bare) << bare.error().message();
  EXPECT_EQ(modeOf(dir / "bare.json"), 0600u);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(RemoveTree, RemovesLinksWithoutFollowingThem) {
  // Two separate trees, so the link below points outside the tree being removed.
  orvanta::testing::TempDir outside, tree;
  std::filesystem::create_directories(outside / "cache/deep");
  std::ofstream(outside / "cache/deep/keep.txt") << "kept";
  std::filesystem::create_directories(tree / "job/source/.next");
  std::filesystem::create_directory_symlink(outside / "cache", tree / "job/source/.next/cache");
  std::filesystem::create_directories(tree / "job/locked/inner");
  std::ofstream(tree / "job/locked/inner/f") << "x";
  // Owner read and execute only: entries cannot be unlinked from a directory without write
  // permission, yet removeTree must still succeed.
  std::filesystem::permissions(
      tree / "job/locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ASSERT_TRUE(removeTree(tree / "job").ok());
  // symlink_status does not follow links, so any leftover entry at the path, even a dangling link,
  // would show up.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tree / "job")));
  EXPECT_EQ(*readWholeFile(outside / "cache/deep/keep.txt"), "kept");
  // Removing a path that is already gone is no error.
  EXPECT_TRUE(removeTree(tree / "job").ok());  // already gone
}

TEST(ReadRegularFile, BoundsAndTypes) {
  orvanta::testing::TempDir dir;
  std::ofstream(dir / "f") << "12345";
  EXPECT_EQ(*readRegularFile(dir / "f", 5), "12345");
  auto tooBig = readRegularFile(dir / "f", 4);
  ASSERT_FALSE(tooBig.ok());
  EXPECT_EQ(tooBig.error().message(), "read " + (dir / "f") + ": larger than 4 bytes");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  auto fifo = readRegularFile(dir / "fifo", 10);
  ASSERT_FALSE(fifo.ok());
  EXPECT_EQ(fifo.error().message(), "read " + (dir / "fifo") + ": not a regular file");
  ::symlink((dir / "f").c_str(), (dir / "link").c_str());
  EXPECT_EQ(*readRegularFile(dir / "link", 10), "12345");
  // linkRule::refuse fails on a link at the path even though its target is a readable regular
  // file.
  EXPECT_FALSE(readRegularFile(dir / "link", 10, linkRule::refuse).ok());
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

TEST(WriteUserFile, ReplacesTheTargetOfALinkAndKeepsTheLink) {
  // Both rules must behave the same when the link leads to a regular file of this user.
  for (linkWrite links : {linkWrite::through, linkWrite::throughOrReplace}) {
    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir / "dotfiles/app", 0700));
    ASSERT_TRUE(makeDirectories(dir / "config", 0700));
    const std::string target = dir / "dotfiles/app/config.json";
    ASSERT_TRUE(writeFileAtomic(target, "old key", 0644));
    // config.json -> hop -> the target: every link is followed.
    ASSERT_EQ(::symlink("../dotfiles/app/config.json", (dir / "config/hop").c_str()), 0);
    ASSERT_EQ(::symlink("hop", (dir / "config/config.json").c_str()), 0);

    ASSERT_TRUE(writeUserFile(dir / "config/config.json", "new key", {0600, 0, links}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/config.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/hop"));
    EXPECT_EQ(*readWholeFile(target), "new key");
    // The target gets the requested 0600 although it had 0644, and the other asserts show the
    // links stay in place with no temporary beside the target.
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(namesIn(dir / "dotfiles/app"), std::vector<std::string>{"config.json"});
    EXPECT_EQ(namesIn(dir / "config"), (std::vector<std::string>{"config.json", "hop"}));
  }
}

// A link at the path under each rule: what is written, and where.
TEST(WriteUserFile, LinksThatLeadToNoRegularFile) {
  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir / "file", "old", 0644));
  ASSERT_TRUE(makeDirectories(dir / "folder", 0755));
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);  // never opened: no reader hangs
  // Each case is a link name, what it points to, and the refusal text expected from
  // linkWrite::through; "{dir}" in that text stands for the test directory's path.
  struct Case {
    const char* name;
    std::string target;
    const char* refusal;  // of linkWrite::through, after "write <link>: "
  } cases[] = {
      {"dangling", dir / "nowhere/config.json", "the symbolic link's target does not exist"},
      {"loop", dir / "loop", "cannot resolve the symbolic link: Too many levels of symbolic links"},
      {"directory", dir / "folder",
       "the symbolic link leads to {dir}/folder, which is not a regular file"},
      {"fifo", dir / "pipe", "the symbolic link leads to {dir}/pipe, which is not a regular file"},
      {"device", "/dev/null", "the symbolic link leads to /dev/null, which is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = dir / c.name;
    std::string refusal = "write " + link + ": " + c.refusal;
    if (std::size_t at = refusal.find("{dir}"); at != std::string::npos) {
      // 5 is the length of "{dir}".
      refusal.replace(at, 5, dir.path());
    }
    ASSERT_EQ(::symlink(c.target.c_str(), link.c_str()), 0);

    // through and refuse fail with different messages, and the link itself must survive both.
    Status through = writeUserFile(link, "key", {0600, 0, linkWrite::through});
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().message(), refusal);
    Status refused = writeUserFile(link, "key", {0600, 0, linkWrite::refuse});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "refusing to write through the symbolic link " + link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // The configuration file's rule: the link itself is replaced.
    ASSERT_TRUE(writeUserFile(link, "key", {0600, 0, linkWrite::throughOrReplace}));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
    EXPECT_EQ(*readWholeFile(link), "key");
    EXPECT_EQ(modeOf(link), 0600u);
  }
  // The targets are untouched: no "nowhere" directory appears, the folder stays empty and the FIFO
  // remains a FIFO.
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  EXPECT_TRUE(namesIn(dir / "folder").empty());
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
  // A link to a regular file is refused by `refuse` alone, and nothing changes.
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "to-file").c_str()), 0);
  // With refuse even a link to this user's regular file is not written through, and the file keeps
  // its content and mode.
  EXPECT_FALSE(writeUserFile(dir / "to-file", "new", {0600, 0, linkWrite::refuse}));
  EXPECT_EQ(*readWholeFile(dir / "file"), "old");
  EXPECT_EQ(modeOf(dir / "file"), 0644u);
}

TEST(WriteUserFile, PlainPathsGetTheirParentsAndExactModes) {
  TempDir dir;
  {
    UmaskGuard guard(0077);
    // Initialized as fileMode then directoryMode; links keeps its default, linkWrite::through.
    ASSERT_TRUE(writeUserFile(dir / "a/b/file.json", "one", {0644, 0755}));
  }
  EXPECT_EQ(*readWholeFile(dir / "a/b/file.json"), "one");
  EXPECT_EQ(modeOf(dir / "a/b/file.json"), 0644u);
  EXPECT_EQ(modeOf(dir / "a"), 0755u);
  EXPECT_EQ(modeOf(dir / "a/b"), 0755u);
  // 0666 on the old file shows the rewrite sets the new mode rather than keeping the older file's
  // one.
  ASSERT_EQ(::chmod((dir / "a/b/file.json").c_str(), 0666), 0);
  ASSERT_TRUE(writeUserFile(dir / "a/b/file.json", "two", {0600, 0700}));
  EXPECT_EQ(*readWholeFile(dir / "a/b/file.json"), "two");
  EXPECT_EQ(modeOf(dir / "a/b/file.json"), 0600u);
  EXPECT_EQ(modeOf(dir / "a/b"), 0755u);  // existing folders stay as they are
  // Without a directory mode no folder is made.
  EXPECT_FALSE(writeUserFile(dir / "c/file.json", "x", {0644}));
  EXPECT_FALSE(std::filesystem::exists(dir / "c"));
}

}  // namespace
}  // namespace orvanta
