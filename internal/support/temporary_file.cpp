/*
 * Creates a uniquely named file with mkostemps and removes it when the holder goes away. The
 * object owns the path and descriptor plus an `owned_` flag. Moves hand the flag over with
 * std::exchange, so a moved-from holder never unlinks, and release() clears it to keep the file.
 */
#include "internal/support/temporary_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "internal/support/files.h"

namespace orvanta {

Result<TemporaryFile> TemporaryFile::create(const std::string& directory, std::string_view prefix,
                                            std::string_view suffix) {
  const std::string pattern =
      directory + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
  // mkostemps writes the unique part into the buffer, so it needs a mutable NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The suffix length tells mkostemps that the six X's sit just before the suffix.
  UniqueFd fd(::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC));
  if (!fd.valid()) return systemError("create temporary file", pattern, errno);
  TemporaryFile file(name.data(), std::move(fd));
  // The mode mkostemps gave passed through the umask; set it exactly.
  if (::fchmod(file.fd(), 0600) != 0) return systemError("chmod", file.path(), errno);
  return file;
}

TemporaryFile::TemporaryFile(std::string path, UniqueFd fd)
    : path_(std::move(path)), fd_(std::move(fd)) {}

TemporaryFile::~TemporaryFile() { remove(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::move(other.fd_)),
      owned_(std::exchange(other.owned_, false)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    // Assigning over a holder first removes the file it held.
    remove();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

std::string TemporaryFile::release() {
  owned_ = false;
  return path_;
}

// The descriptor is closed before the unlink. Clearing `owned_` makes any later remove() a no-op,
// so the destructor after release() or a move deletes nothing.
void TemporaryFile::remove() {
  fd_.reset();
  if (owned_) ::unlink(path_.c_str());
  owned_ = false;
}

}  // namespace orvanta
