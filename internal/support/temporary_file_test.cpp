/*
 * Tests with gtest that create gives a name of prefix, six unique characters and suffix, with mode
 * 0600. They check that the file survives close() and goes with its holder, that a released file
 * stays, and that a moved file goes only with its last owner. A failed creation must name the full
 * pattern.
 */
#include "internal/support/temporary_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

bool exists(const std::string& path) {
  // lstat checks the name itself without following a link.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

TEST(TemporaryFile, CreatesAPrivateUniqueFileThatGoesWithItsHolder) {
  testing::TempDir temp;
  std::string path;
  {
    auto file = TemporaryFile::create(temp.path(), "tarvel-source-", ".tar.gz");
    ASSERT_TRUE(file) << file.error().message();
    path = file->path();
    const std::string name = path.substr(temp.path().size() + 1);
    EXPECT_EQ(name.rfind("tarvel-source-", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".tar.gz")) << name;
    // Equal length shows that exactly the six X's were replaced.
    EXPECT_EQ(name.size(), std::string("tarvel-source-XXXXXX.tar.gz").size()) << name;
    struct stat info {};
    ASSERT_EQ(::fstat(file->fd(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(::write(file->fd(), "x", 1), 1);
    EXPECT_EQ(file->close(), 0);
    EXPECT_TRUE(exists(path));  // closing keeps the file
  }
  EXPECT_FALSE(exists(path));
}

TEST(TemporaryFile, AReleasedFileStaysAndAMovedOneGoesOnlyWithItsLastHolder) {
  testing::TempDir temp;
  const std::string kept = temp / "kept";
  const std::string moved = temp / "moved";
  for (const std::string& path : {kept, moved}) {
    // The files exist first because the constructor only takes over a path.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid()) << path;
  }
  {
    TemporaryFile file(kept);
    EXPECT_EQ(file.release(), kept);
  }
  EXPECT_TRUE(exists(kept));

  std::optional<TemporaryFile> last;
  {
    TemporaryFile first(moved);
    // After the move, `first` no longer owns the file, so leaving its scope keeps it.
    last.emplace(std::move(first));
  }
  EXPECT_TRUE(exists(moved));
  TemporaryFile replacing(kept);
  replacing = std::move(*last);  // the file it held before goes at once
  EXPECT_FALSE(exists(kept));
  EXPECT_EQ(replacing.path(), moved);
  // `last` now holds only a moved-from object whose owned flag is false, so resetting it leaves
  // the file in place.
  last.reset();
  EXPECT_TRUE(exists(moved));
}

TEST(TemporaryFile, ACreationThatFailsNamesThePattern) {
  testing::TempDir temp;
  const std::string missing = temp / "missing";
  // The directory does not exist, so mkostemps fails.
  auto file = TemporaryFile::create(missing, "tarvel-source-", ".tar.gz");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "create temporary file " + missing +
                                        "/tarvel-source-XXXXXX.tar.gz: No such file or directory");
}

}  // namespace
}  // namespace orvanta
