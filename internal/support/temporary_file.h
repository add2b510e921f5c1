// A file removed when its holder goes away unless it was released: the
// output of a step that leaves nothing behind when it fails, or a file that
// lives as long as one command.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"
#include "internal/support/unique_fd.h"

namespace orvanta {

class TemporaryFile {
 public:
  // A new file "<prefix>XXXXXX<suffix>" in `directory` (the X replaced by a
  // unique part), mode 0600, open for writing. Fails with "create temporary
  // file <directory>/<prefix>XXXXXX<suffix>: ..." or "chmod <path>: ...",
  // leaving no file.
  static Result<TemporaryFile> create(const std::string& directory, std::string_view prefix,
                                      std::string_view suffix);

  // Takes over the file at `path`, with its open descriptor when given.
  explicit TemporaryFile(std::string path, UniqueFd fd = UniqueFd());
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

  // Closes the descriptor now and reports close()'s own failure (0 or an
  // errno value); the file stays until the holder goes away.
  int close() { return fd_.close(); }

  // The file is kept from now on; answers its path.
  std::string release();

 private:
  void remove();

  std::string path_;
  UniqueFd fd_;
  bool owned_ = true;
};

}  // namespace orvanta
