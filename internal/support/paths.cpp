/*
 * cleanPath splits a path on '/' and keeps a stack of elements, so ".." cancels the element before
 * it. absolutePath puts getcwd in front of a relative path and cleans the result. realPath wraps
 * realpath(3) and keeps errno for the caller. isInside compares clean absolute paths as text, with
 * no access to the file system.
 */
#include "internal/support/paths.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "internal/support/files.h"

namespace orvanta {

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t begin = 0;
  while (begin < path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(begin, end - begin);
    begin = end + 1;
    if (element.empty() || element == ".") continue;
    // ".." removes a real element. At the root it is dropped. In a relative path it is kept when
    // there is nothing to remove or the kept element is itself "..": "a/../.." gives "..".
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

Result<std::string> absolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return cleanPath(path);
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // A longer current directory than the buffer holds: try again with room for it.
    if (errno != ERANGE) return systemError("getcwd", std::string(path), errno);
    buffer.resize(buffer.size() * 2);
  }
  // When the current directory is "/", the join gives "//x", which cleanPath collapses to "/x".
  return cleanPath(std::string(buffer.data()) + "/" + std::string(path));
}

Result<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) {
    // errno is saved because building the error may change it, then restored so the caller can
    // test for ENOENT.
    int code = errno;
    Error error = systemError("realpath", path, code);
    errno = code;
    return error;
  }
  return std::string(resolved.get());
}

bool isInside(std::string_view path, std::string_view directory) {
  // "/ab" starts with "/a" but continues with 'b', so it is rejected. "/" is special because its
  // own text already ends in '/'.
  if (path.size() <= directory.size() || !path.starts_with(directory)) return false;
  return directory == "/" || path[directory.size()] == '/';
}

}  // namespace orvanta
