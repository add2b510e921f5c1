/*
 * Checks the lexical helpers against tables and the current directory: cleanPath, absolutePath and
 * isInside. realPath is checked against a real link and a missing target in a temporary directory.
 * absolutePath is also checked when the current directory has been removed, with a guard that
 * restores the working directory afterwards.
 */
#include "internal/support/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/support/unique_fd.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

TEST(LexicalPaths, CleanPathResolvesElementsWithoutTheFileSystem) {
  // Leading ".." elements in a relative path survive: "../a/../../b" gives "../../b", while
  // "/../a" drops them at the root.
  const std::pair<const char*, const char*> clean[] = {
      {"", "."},
      {".", "."},
      {"a//b/./c/", "a/b/c"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"api//x/../y/", "api/y"},
      {"/", "/"},
      {"./x", "x"},
      {"../a/../../b", "../../b"},
      {"//a//", "/a"},
      {"a/b/../../..", ".."},
  };
  for (const auto& [path, cleaned] : clean) EXPECT_EQ(cleanPath(path), cleaned) << path;
}

TEST(LexicalPaths, AbsolutePathIsCleanedAgainstTheCurrentDirectory) {
  EXPECT_EQ(absolutePath("/a/./b/..").value(), "/a");
  const Result<std::string> here = absolutePath(".");
  ASSERT_TRUE(here) << here.error().message();
  EXPECT_EQ(here->front(), '/');
  EXPECT_EQ(cleanPath(*here), *here);
  // The expected value is built from the real current directory, so the root case, where "/" +
  // "/y" would double the slash, is handled too.
  EXPECT_EQ(absolutePath("x/../y/").value(), (*here == "/" ? "/y" : *here + "/y"));
}

TEST(LexicalPaths, IsInsideMeansBelowTheDirectory) {
  struct Case {
    const char* path;
    const char* directory;
    bool inside;
  } cases[] = {
      {"/a/b", "/a", true},   {"/a/b/c", "/a", true},
      {"/a", "/a", false},     // a directory is not below itself
      {"/ab", "/a", false},    // a sibling that shares the prefix
      {"/ab/c", "/a", false},  // below such a sibling
      {"/", "/a", false},     {"/b", "/a", false},
      {"/a", "/", true},  // every absolute path lies below the root
      {"/a/b", "/", true},    {"/", "/", false},
      {"a/b", "/", false},  // not absolute
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isInside(c.path, c.directory), c.inside) << c.path << " in " << c.directory;
  }
}

TEST(ResolvedPaths, RealPathFollowsLinksAndLeavesErrnoAtTheCause) {
  testing::TempDir temp;
  // The temporary root is resolved too, since its own path may pass through a link, and the
  // expectation must compare resolved forms.
  const Result<std::string> root = realPath(temp.path());
  ASSERT_TRUE(root) << root.error().message();
  ASSERT_EQ(::mkdir((temp / "dir").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("dir", (temp / "link").c_str()), 0);
  EXPECT_EQ(realPath(temp / "link/./").value(), *root + "/dir");

  const std::string missing = temp / "missing";
  const Result<std::string> failed = realPath(missing);
  // errno is read immediately, before the assertion macros run.
  const int cause = errno;
  ASSERT_FALSE(failed);
  EXPECT_EQ(cause, ENOENT);
  EXPECT_EQ(failed.error().message(), "realpath " + missing + ": No such file or directory");
}

// Restores the current directory on every path out of the test.
class WorkingDirectoryGuard {
 public:
  // A descriptor, not a saved path, lets fchdir return to the directory even after the test has
  // left a removed one.
  WorkingDirectoryGuard() : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~WorkingDirectoryGuard() {
    if (saved_.valid()) (void)::fchdir(saved_.get());
  }
  WorkingDirectoryGuard(const WorkingDirectoryGuard&) = delete;
  WorkingDirectoryGuard& operator=(const WorkingDirectoryGuard&) = delete;

 private:
  UniqueFd saved_;
};

TEST(LexicalPaths, AbsolutePathFailsOnlyForARelativePathWhenTheCurrentDirectoryIsGone) {
  WorkingDirectoryGuard guard;
  {
    testing::TempDir temp;
    const std::string gone = temp / "gone";
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    // The directory is entered and then removed, so getcwd fails with ENOENT.
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
  }
  const Result<std::string> relative = absolutePath("site");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message(), "getcwd site: No such file or directory");
  // An absolute path never calls getcwd, so it still succeeds in a removed directory.
  EXPECT_EQ(absolutePath("/srv/./site/").value(), "/srv/site");
}

}  // namespace
}  // namespace orvanta
