/*
 * Tests the bundle readers against real files in a temporary directory and compares each result as
 * compact JSON text or as an error message. Helpers write files along with their parent
 * directories, render JSON through JSONWriter, and wrap readProjectBundle or readSoulSkill so that
 * a failure becomes a string starting with "error: ". Link, FIFO and socket cases create those
 * special files with POSIX calls. Memory seeds use a parameterized suite whose cases give the
 * input texts, the file names with their contents, and the expected list of items.
 */
#include "internal/cli/agents/agents_bundle.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/support/json.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::cli {
namespace {

using testing::TempDir;

// Creates any missing parent directories first. Binary mode writes bytes such as \r and \0
// unchanged.
void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Dereferences finish() directly, so a writer failure here would end the test rather than return a
// message.
std::string compact(const JSON& value) {
  JSONWriter w;
  w.value(value);
  return *w.finish();
}

// Turning errors into the returned string lets each test check success and failure with one
// EXPECT_EQ.
std::string bundleText(const std::string& path) {
  auto bundle = readProjectBundle(path);
  if (!bundle) return "error: " + bundle.error().message();
  return compact(*bundle);
}

TEST(AgentsBundle, LastPathElement) {
  // Covers trailing slashes, the empty path, a run of slashes reducing to "/", and a leading "./".
  const std::pair<const char*, const char*> cases[] = {
      {"a/b", "b"}, {"a/b/", "b"}, {"b", "b"},           {"", "."},
      {"/", "/"},   {"//", "/"},   {"./x.zip", "x.zip"},
  };
  for (const auto& [path, last] : cases) EXPECT_EQ(lastPathElement(path), last) << path;
}

// Hidden files such as .env are kept, while listed names are skipped at depth one and two. The
// second call, with a trailing slash, checks that the name still comes out as proj.
TEST(AgentsBundle, DirectorySkipsToolFoldersAtAnyDepthAndKeepsHiddenFiles) {
  TempDir dir;
  const std::string root = dir / "proj";
  writeFile(root + "/.env", "KEY=1\n");
  writeFile(root + "/main.py", "print('hi')\n");
  writeFile(root + "/src/a.py", "é = 1\n");
  writeFile(root + "/src/venv/lib.py", "skipped");
  writeFile(root + "/node_modules/x/index.js", "skipped");
  writeFile(root + "/.git/config", "skipped");
  writeFile(root + "/deep/__pycache__/a.pyc", "skipped");
  writeFile(root + "/deep/.venv/b", "skipped");
  // On POSIX a backslash is part of the file name, so this checks that it becomes "/" in the key.
  writeFile(root + "/back\\slash.txt", "b");
  // Keys appear in byte order because the bundle's files come from a std::map.
  const std::string expected =
      R"({"filename":"proj","files":{".env":"KEY=1\n","back/slash.txt":"b",)"
      R"("main.py":"print('hi')\n","src/a.py":"é = 1\n"},"name":"proj"})";
  EXPECT_EQ(bundleText(root), expected);
  EXPECT_EQ(bundleText(root + "/"), expected);
}

// The root's own name matches a skipped directory, so the bundle keeps its name but carries no
// files.
TEST(AgentsBundle, ASkippedDirectoryAsTheRootSendsNoFiles) {
  TempDir dir;
  writeFile(dir / "node_modules/a.js", "x");
  EXPECT_EQ(bundleText(dir / "node_modules"),
            R"({"filename":"node_modules","files":{},"name":"node_modules"})");
}

TEST(AgentsBundle, ABinaryFileInADirectoryIsRefusedByName) {
  TempDir dir;
  writeFile(dir / "proj/ok.txt", "fine");
  // The PNG signature bytes are not valid UTF-8, so the whole bundle fails and names the relative
  // path.
  writeFile(dir / "proj/assets/logo.png", std::string("\x89PNG\r\n\x1a\n\0", 9));
  EXPECT_EQ(bundleText(dir / "proj"),
            "error: project file \"assets/logo.png\" is not valid UTF-8 text; send the project "
            "as a zip file instead, which keeps bytes as they are");
}

// Links inside the tree, same-directory or through "..", are kept. Absolute and relative links
// leaving the tree are dropped. Links to directories add nothing, and a link to a FIFO is dropped
// because its target is not a regular file. The FIFO itself is passed over without blocking.
TEST(AgentsBundle, LinksAreFollowedOnlyToFilesInsideTheBundle) {
  TempDir dir;
  const std::string root = dir / "proj";
  writeFile(root + "/real.txt", "inside");
  writeFile(root + "/sub/deep.txt", "deep");
  writeFile(dir / "secret.txt", "outside");
  ASSERT_EQ(::symlink("real.txt", (root + "/alias.txt").c_str()), 0);
  ASSERT_EQ(::symlink("../real.txt", (root + "/sub/up.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "secret.txt").c_str(), (root + "/leak.txt").c_str()), 0);
  ASSERT_EQ(::symlink("../secret.txt", (root + "/leak2.txt").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (root + "/subdir").c_str()), 0);
  ASSERT_EQ(::symlink("/", (root + "/rootdir").c_str()), 0);
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("pipe", (root + "/pipe-link").c_str()), 0);
  EXPECT_EQ(bundleText(root),
            R"({"filename":"proj","files":{"alias.txt":"inside","real.txt":"inside",)"
            R"("sub/deep.txt":"deep","sub/up.txt":"inside"},"name":"proj"})");
}

// The bundle is named after the link it was given, while b.txt is still accepted as pointing
// inside the real directory.
TEST(AgentsBundle, ABundleGivenThroughALinkKeepsItsLinksInside) {
  TempDir dir;
  writeFile(dir / "real/a.txt", "a");
  ASSERT_EQ(::symlink("a.txt", (dir / "real/b.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "alias").c_str()), 0);
  EXPECT_EQ(bundleText(dir / "alias"),
            R"({"filename":"alias","files":{"a.txt":"a","b.txt":"a"},"name":"alias"})");
}

TEST(AgentsBundle, SocketsAreSkipped) {
  TempDir dir;
  writeFile(dir / "p/a.txt", "a");
  std::string socketPath = dir / "p/s.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Skipped when the temporary path does not fit in sun_path. The socket stays bound while the
  // bundle is read, so it exists on disk during the walk.
  if (socketPath.size() >= sizeof address.sun_path) GTEST_SKIP() << "temporary path too long";
  socketPath.copy(address.sun_path, socketPath.size());
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(bundleText(dir / "p"), R"({"filename":"p","files":{"a.txt":"a"},"name":"p"})");
  ::close(fd);
}

// Five bytes encode to eight base64 characters, padding included; an empty file gives an empty
// string.
TEST(AgentsBundle, AFileIsSentAsPaddedBase64) {
  TempDir dir;
  writeFile(dir / "agent.zip", std::string("PK\x03\x04\xff", 5));
  writeFile(dir / "empty.zip", "");
  EXPECT_EQ(bundleText(dir / "agent.zip"),
            R"({"content_base64":"UEsDBP8=","filename":"agent.zip"})");
  EXPECT_EQ(bundleText(dir / "empty.zip"), R"({"content_base64":"","filename":"empty.zip"})");
  // Long content stays on one line.
  writeFile(dir / "big.zip", std::string(3000, 'z'));
  auto big = readProjectBundle(dir / "big.zip");
  ASSERT_TRUE(big);
  EXPECT_EQ((*big)["content_base64"].get<std::string>().find('\n'), std::string::npos);
}

// A FIFO given as the path is refused as not regular, with no blocking open; a missing path fails
// at the first stat.
TEST(AgentsBundle, WhatIsNeitherFileNorDirectoryFailsWithoutHanging) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(bundleText(dir / "pipe"), "error: read " + (dir / "pipe") + ": not a regular file");
  EXPECT_EQ(bundleText(dir / "missing"),
            "error: stat " + (dir / "missing") + ": No such file or directory");
}

struct SeedCase {
  const char* name;
  std::vector<std::string> texts;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  // The expected item list, as compact JSON.
  std::string items;
};

// Lets gtest name a failing case by its name field.
void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name; }

class MemorySeedsTest : public ::testing::TestWithParam<SeedCase> {};

// Files are written under the temporary directory and passed by full path, in their listed order.
TEST_P(MemorySeedsTest, BuildsItemsInOrder) {
  const SeedCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> paths;
  for (const auto& [name, content] : c.files) {
    writeFile(dir / name, content);
    paths.push_back(dir / name);
  }
  auto items = memorySeeds(c.texts, paths);
  ASSERT_TRUE(items) << items.error().message();
  EXPECT_EQ(compact(*items), c.items);
}

// Among these, the object list keeps content 5 and extra members such as tags, and drops blank,
// null, missing and non-object entries. A single object and a mixed list fall back to plain text
// tagged with source_file.
INSTANTIATE_TEST_SUITE_P(
    Items, MemorySeedsTest,
    ::testing::Values(
        SeedCase{"Nothing", {}, {}, "[]"},
        SeedCase{"TextsTrimmedAndBlankOnesDropped", {" a ", " ", ""}, {}, R"([{"content":"a"}])"},
        SeedCase{"TextsFirstThenAListOfTexts",
                 {"a"},
                 {{"m.json", R"(["b", " ", null, "c "])"}},
                 R"([{"content":"a"},{"content":"b"},{"content":"c"}])"},
        SeedCase{"ListOfObjectsKeepsTheirMembers",
                 {},
                 {{"m.json", R"([{"content":"x","tags":["t"]},{"content":" "},{"content":null},)"
                             R"({},null,{"content":5}])"}},
                 R"([{"content":"x","tags":["t"]},{"content":5}])"},
        SeedCase{"OneObjectIsPlainText",
                 {},
                 {{"one.json", " {\"k\": 1}\n"}},
                 R"([{"content":"{\"k\": 1}","metadata":{"source_file":"one.json"}}])"},
        SeedCase{"MixedListIsPlainText",
                 {},
                 {{"mixed.json", R"([1,"a"])"}},
                 R"([{"content":"[1,\"a\"]","metadata":{"source_file":"mixed.json"}}])"},
        SeedCase{
            "PlainTextAndABlankFile",
            {},
            {{"notes.md", "  Prefer primary sources.\n"}, {"blank.md", " \n\t"}},
            R"([{"content":"Prefer primary sources.","metadata":{"source_file":"notes.md"}}])"},
        SeedCase{"EmptyListAddsNothing", {}, {{"empty.json", "[]"}}, "[]"}),
    [](const auto& test) { return std::string(test.param.name); });

// A bad memory file fails the call even when texts were given; the missing-file error comes from
// open, not stat.
TEST(AgentsBundle, MemoryFilesThatCannotBeReadFail) {
  TempDir dir;
  writeFile(dir / "bin.md", "\xff\xfe");
  auto binary = memorySeeds({"a"}, {dir / "bin.md"});
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().message(), "read " + (dir / "bin.md") + ": not valid UTF-8 text");
  auto missing = memorySeeds({}, {dir / "nope.md"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + (dir / "nope.md") + ": No such file or directory");
}

// Renders a skill through writeRecord, so the expected text shows name first, then files.
std::string skillText(std::string_view name, const std::string& path) {
  auto skill = readSoulSkill(name, path);
  if (!skill) return "error: " + skill.error().message();
  JSONWriter w;
  writeRecord(w, *skill);
  return *w.finish();
}

// venv is kept because skill directories skip fewer names than project ones, and the name "
// research " is trimmed.
TEST(AgentsBundle, SkillDirectorySkipsItsOwnToolFolders) {
  TempDir dir;
  writeFile(dir / "d/SKILL.md", "# Research\n");
  writeFile(dir / "d/refs/a.md", "a");
  writeFile(dir / "d/node_modules/x.js", "skipped");
  writeFile(dir / "d/.git/HEAD", "skipped");
  writeFile(dir / "d/__pycache__/x.pyc", "skipped");
  writeFile(dir / "d/venv/kept.py", "kept");
  EXPECT_EQ(skillText(" research ", dir / "d"),
            R"({"name":"research","files":{"SKILL.md":"# Research\n","refs/a.md":"a",)"
            R"("venv/kept.py":"kept"}})");
}

// Covers one file becoming SKILL.md, a SKILL.md found only deeper down not counting, a blank name
// winning over a missing path, a missing path, and one invalid UTF-8 byte.
TEST(AgentsBundle, SkillFromOneFileAndItsFailures) {
  TempDir dir;
  writeFile(dir / "notes.md", "notes");
  writeFile(dir / "nested/sub/SKILL.md", "deep");
  writeFile(dir / "bin/SKILL.md", "ok");
  writeFile(dir / "bin/blob", "\xc3");
  EXPECT_EQ(skillText("notes", dir / "notes.md"),
            R"({"name":"notes","files":{"SKILL.md":"notes"}})");
  EXPECT_EQ(skillText("x", dir / "nested"), "error: skill directory must contain SKILL.md");
  EXPECT_EQ(skillText(" \t", dir / "missing"), "error: skill name is required");
  EXPECT_EQ(skillText("x", dir / "missing"),
            "error: stat " + (dir / "missing") + ": No such file or directory");
  EXPECT_EQ(skillText("x", dir / "bin"),
            "error: skill file \"blob\" is not valid UTF-8 text; a skill directory carries text "
            "files only, and an archive sent with agents deploy --skill keeps bytes as they are");
}

}  // namespace
}  // namespace orvanta::cli
