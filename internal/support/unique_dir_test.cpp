/*
 * Tests that a stream adopted from a directory descriptor owns it: a move hands it on and reset
 * closes it. A failed adoption closes the descriptor itself and leaves errno as the failure set
 * it. isOpen probes with F_GETFD, which fails on a closed descriptor.
 */
#include "internal/support/unique_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "internal/testsupport/temp_dir.h"

namespace orvanta {
namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueDir, AdoptsTheDescriptorOfADirectoryAndClosesBoth) {
  testing::TempDir temp;
  UniqueFd file(::open((temp / "entry").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file.valid());
  // Closing the file leaves the directory's descriptor as the only one the test watches.
  file.reset();
  const int fd = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);

  UniqueDir dir = UniqueDir::adopt(UniqueFd(fd));
  ASSERT_TRUE(dir.valid());
  // fdopendir uses the given descriptor itself rather than a copy of it.
  EXPECT_EQ(::dirfd(dir.get()), fd);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  EXPECT_NE(std::find(names.begin(), names.end(), "entry"), names.end());

  UniqueDir moved = std::move(dir);
  EXPECT_FALSE(dir.valid());  // NOLINT(bugprone-use-after-move): a moved-from stream is empty
  EXPECT_TRUE(isOpen(fd));
  moved.reset();
  EXPECT_FALSE(isOpen(fd));
}

TEST(UniqueDir, AFailedAdoptionClosesTheDescriptorAndKeepsErrno) {
  testing::TempDir temp;
  const int fd = ::open((temp / "file").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  UniqueDir notDirectory = UniqueDir::adopt(UniqueFd(fd));
  // fdopendir refuses a regular file with ENOTDIR, and adopt must keep that errno across its own
  // close of the descriptor.
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(notDirectory.valid());
  EXPECT_FALSE(isOpen(fd));

  // An empty UniqueFd returns before any system call, so errno keeps whatever it held.
  errno = EMFILE;  // as a failed dup() would leave it
  UniqueDir nothing = UniqueDir::adopt(UniqueFd());
  EXPECT_EQ(errno, EMFILE);
  EXPECT_FALSE(nothing.valid());
}

}  // namespace
}  // namespace orvanta
