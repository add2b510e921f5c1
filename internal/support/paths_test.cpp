#include "internal/support/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal/support/unique_fd.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

TEST(LexicalPaths, CleanPathResolvesElementsWithoutTheFileSystem) {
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
  EXPECT_EQ(absolutePath("x/../y/").value(), (*here == "/" ? "/y" : *here + "/y"));
}

// Restores the current directory on every path out of the test.
class WorkingDirectoryGuard {
 public:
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
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
  }
  const Result<std::string> relative = absolutePath("site");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message(), "getcwd site: No such file or directory");
  EXPECT_EQ(absolutePath("/srv/./site/").value(), "/srv/site");
}

}  // namespace
}  // namespace orvanta
