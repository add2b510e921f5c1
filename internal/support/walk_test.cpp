/*
 * Tests the tree walk on real temporary trees: visit order, the paths, names and directory
 * descriptor handed to the visitor, pruning and stopping, roots given through a link or as a file,
 * error messages, and reopening walked files. Most checks go through listing, which records each
 * visit as a relative path plus a one-letter kind and fails the test when the walk returns an
 * error.
 */
#include "internal/support/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "internal/testsupport/scoped_env.h"

namespace orvanta {
namespace {

using orvanta::testing::TempDir;

// Creates missing parent directories first, so a fixture path like "b/c/d.txt" needs no separate
// mkdir.
void makeFile(const std::string& path, const std::string& contents = "x") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

// "relative-path kind" for every visited entry, kind d (directory), f, l or o.
std::vector<std::string> listing(const std::string& root,
                                 const std::function<WalkStep(const WalkEntry&)>& decide = {}) {
  std::vector<std::string> seen;
  Status walked = walkTree(root, [&](const WalkEntry& entry) -> Result<WalkStep> {
    // An entry that is neither directory, regular file nor link, such as a FIFO, becomes 'o'.
    char kind = entry.isDirectory() ? 'd' : entry.isRegular() ? 'f' : entry.isLink() ? 'l' : 'o';
    seen.push_back(std::string(entry.relativePath) + " " + kind);
    return decide ? decide(entry) : WalkStep::proceed;
  });
  // A failed walk fails the test here, yet the entries seen before the failure are still returned.
  EXPECT_TRUE(walked) << walked.error().message();
  return seen;
}

TEST(WalkTree, VisitsDepthFirstInByteOrderAndReportsLinksWithoutFollowingThem) {
  TempDir dir;
  TempDir outside;
  makeFile(outside / "secret/hidden.txt");
  std::string root = dir / "p";
  makeFile(root + "/a.txt");
  makeFile(root + "/a/b.txt");
  makeFile(root + "/B");
  makeFile(root + "/b/c/d.txt");
  makeFile(root + "/\xc3\xa9.txt");
  std::filesystem::create_directories(root + "/empty");
  ASSERT_EQ(::symlink((outside / "secret").c_str(), (root + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);

  // "B" sorts before all lowercase names; "a" sorts before "a.txt" as the shorter prefix, and a's
  // contents follow it at once. The link appears but its target outside the tree is never entered,
  // the empty directory is still listed, and the name with a first byte above ASCII sorts last.
  EXPECT_EQ(listing(root), (std::vector<std::string>{
                               ". d", "B f", "a d", "a/b.txt f", "a.txt f", "b d", "b/c d",
                               "b/c/d.txt f", "empty d", "link l", "pipe o", "\xc3\xa9.txt f"}));
}

TEST(WalkTree, GivesPathsNamesAndTheContainingDirectory) {
  TempDir dir;
  makeFile(dir / "p/sub/f.txt", "hello");
  std::vector<std::string> seen;
  // With a trailing slash on the root, its path is passed through as given, its name is "p", and
  // children get a single slash, as in "p/sub".
  ASSERT_TRUE(walkTree(dir / "p/", [&](const WalkEntry& entry) -> Result<WalkStep> {
    seen.push_back(std::string(entry.path) + "|" + std::string(entry.name) + "|" +
                   (entry.directoryFd >= 0 ? "fd" : "root"));
    return WalkStep::proceed;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{dir / "p/|p|root", dir / "p/sub|sub|fd",
                                            dir / "p/sub/f.txt|f.txt|fd"}));
}

TEST(WalkTree, PrunesSkippedDirectoriesAndStopsWhenAsked) {
  TempDir dir;
  makeFile(dir / "node_modules/x/y.js");
  makeFile(dir / "src/a.ts");
  makeFile(dir / "src/b.ts");
  makeFile(dir / "z.txt");
  // node_modules itself is visited but not entered; its later siblings are unaffected.
  auto pruned = listing(dir.path(), [](const WalkEntry& entry) {
    return entry.name == "node_modules" ? WalkStep::skipDirectory : WalkStep::proceed;
  });
  EXPECT_EQ(pruned, (std::vector<std::string>{". d", "node_modules d", "src d", "src/a.ts f",
                                              "src/b.ts f", "z.txt f"}));

  auto stopped = listing(dir.path(), [](const WalkEntry& entry) {
    return entry.name == "a.ts" ? WalkStep::stop : WalkStep::proceed;
  });
  // The walk ends right after the visit that asked for stop, so b.ts and z.txt are never seen, and
  // it still succeeds.
  EXPECT_EQ(stopped.back(), "src/a.ts f");

  // Skipping the root itself visits nothing below it.
  auto none = listing(dir.path(), [](const WalkEntry&) { return WalkStep::skipDirectory; });
  EXPECT_EQ(none, std::vector<std::string>{". d"});
}

TEST(WalkTree, WalksARootGivenThroughALinkAndAFileRootAlone) {
  TempDir dir;
  makeFile(dir / "real/f.txt");
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "alias").c_str()), 0);
  // Through the link the root is a directory and is entered; a regular file given as root is
  // visited alone as ".".
  EXPECT_EQ(listing(dir / "alias"), (std::vector<std::string>{". d", "f.txt f"}));
  EXPECT_EQ(listing(dir / "real/f.txt"), std::vector<std::string>{". f"});
}

TEST(WalkTree, ErrorsNameThePathAndVisitorErrorsPassThrough) {
  TempDir dir;
  Status missing = walkTree(dir / "nope", [](const WalkEntry&) -> Result<WalkStep> {
    return WalkStep::proceed;
  });
  ASSERT_FALSE(missing);
  // An error on the root names the path exactly as given.
  EXPECT_EQ(missing.error().message(), "stat " + (dir / "nope") + ": No such file or directory");

  // An entry that vanishes between the listing and its lookup.
  makeFile(dir / "a/f");
  makeFile(dir / "b/f");
  // Removing b while visiting a, which sorts first, leaves b in the root's already-read name list,
  // so its later lookup fails.
  Status vanished = walkTree(dir.path(), [&](const WalkEntry& entry) -> Result<WalkStep> {
    if (entry.relativePath == "a") std::filesystem::remove_all(dir / "b");
    return WalkStep::proceed;
  });
  ASSERT_FALSE(vanished);
  EXPECT_EQ(vanished.error().message(), "lstat " + (dir / "b") + ": No such file or directory");

  Status refused = walkTree(dir.path(), [](const WalkEntry& entry) -> Result<WalkStep> {
    // The visitor's Error becomes the walk's status unchanged, with no path added.
    if (entry.name == "f") return Error("visitor said no");
    return WalkStep::proceed;
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "visitor said no");
}

TEST(OpenWalkedFile, ReadsRegularFilesAndRefusesAFifoWithoutBlocking) {
  TempDir dir;
  makeFile(dir / "f.txt", "content");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::vector<std::string> outcomes;
  ASSERT_TRUE(walkTree(dir.path(), [&](const WalkEntry& entry) -> Result<WalkStep> {
    // The root has directoryFd -1 and is a directory; skipping it leaves only the file and the
    // FIFO to open.
    if (entry.relativePath == ".") return WalkStep::proceed;
    auto fd = openWalkedFile(entry);
    if (!fd) {
      outcomes.push_back(fd.error().message());
      return WalkStep::proceed;
    }
    char buffer[16];
    ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
    outcomes.push_back(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0));
    return WalkStep::proceed;
  }));
  // The FIFO opens at once thanks to O_NONBLOCK and is then refused by the regular-file check
  // instead of blocking the test.
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "content", "open " + (dir / "pipe") +
                                         ": no longer the regular file that was listed"}));
}

}  // namespace
}  // namespace orvanta
