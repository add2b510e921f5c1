/*
 * Walks a directory tree depth first and reports each entry to a callback before descending into
 * it. sortedNames reads one directory and sorts its names. walkDirectory stats each name with
 * lstat, so a symbolic link is reported as itself and never entered. It recurses into directories
 * unless the callback asks to skip or stop, and a false result carries the stop up through every
 * level.
 */
#include "internal/appdeploy/tree_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvanta::appdeploy {
namespace {

Error walkError(std::string_view operation, const std::string& path, int code) {
  return Error(std::string(operation) + " " + path + ": " + std::strerror(code));
}

Result<std::vector<std::string>> sortedNames(const std::string& dirPath) {
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) return walkError("open", dirPath, errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, so errno is cleared first and read after
  // the loop, before closedir can change it.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  int readError = errno;
  ::closedir(dir);
  if (readError != 0) return walkError("read", dirPath, readError);
  // std::string compares chars as unsigned bytes, which gives the byte order walkTree promises.
  std::sort(names.begin(), names.end());
  return names;
}

// False when the walk is to stop.
Result<bool> walkDirectory(const std::string& dirPath, const std::string& relativeDir,
                           const std::function<Result<WalkAction>(const WalkEntry&)>& visit) {
  ORV_ASSIGN_OR_RETURN(auto names, sortedNames(dirPath));
  for (const std::string& name : names) {
    WalkEntry entry;
    entry.path = dirPath + "/" + name;
    entry.relative = relativeDir.empty() ? name : relativeDir + "/" + name;
    entry.name = name;
    struct stat info {};
    // lstat does not follow a link, so a link to a directory is not S_ISDIR and is not walked.
    if (::lstat(entry.path.c_str(), &info) != 0) return walkError("lstat", entry.path, errno);
    entry.isDirectory = S_ISDIR(info.st_mode);
    entry.isRegular = S_ISREG(info.st_mode);
    entry.size = static_cast<std::int64_t>(info.st_size);
    ORV_ASSIGN_OR_RETURN(WalkAction action, visit(entry));
    if (action == WalkAction::stop) return false;
    if (!entry.isDirectory || action == WalkAction::skipDirectory) continue;
    ORV_ASSIGN_OR_RETURN(bool more, walkDirectory(entry.path, entry.relative, visit));
    if (!more) return false;
  }
  return true;
}

}  // namespace

Status walkTree(const std::string& root,
                const std::function<Result<WalkAction>(const WalkEntry&)>& visit) {
  auto walked = walkDirectory(root, "", visit);
  if (!walked) return walked.error();
  return okStatus();
}

}  // namespace orvanta::appdeploy
