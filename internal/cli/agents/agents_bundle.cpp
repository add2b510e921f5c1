/*
 * Turns local paths into the JSON values and skills that agent commands upload. readProjectBundle
 * and readSoulSkill stat the path first: a non-directory is read whole, while a directory goes
 * through readTextTree, which resolves the root's real path and walks the tree with a treeReader.
 * The treeReader gets each walked entry in turn. It skips directories named in its treeRules,
 * reads regular files and links that stay inside the tree, and builds a path-to-content map with a
 * running byte count that caps the whole tree. memorySeeds builds content items from trimmed
 * texts, then from files read as JSON lists or as plain text.
 */
#include "internal/cli/agents/agents_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <initializer_list>
#include <map>

#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/paths.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"
#include "internal/support/unique_fd.h"
#include "internal/support/utf8.h"
#include "internal/support/walk.h"

namespace orvanta::cli {
namespace {

using fileMap = std::map<std::string, std::string>;

// How one kind of tree is read: the directory names it skips and how its
// files are named in errors.
struct treeRules {
  // Compared with an entry's bare name, not its path, so a listed name is skipped at any depth.
  std::initializer_list<std::string_view> skippedDirectories;
  // Begins each error about a file; the file-count error adds an "s" to it.
  std::string_view fileKind;  // "project file"
  // Appended to the error for a file that is not valid UTF-8, saying how to send its bytes
  // unchanged.
  std::string_view binaryHint;
};

// Project trees skip both "venv" and ".venv"; skillTree skips neither, so a skill directory keeps
// a venv folder.
const treeRules projectTree{
    {".git", "venv", ".venv", "__pycache__", "node_modules"},
    "project file",
    "send the project as a zip file instead, which keeps bytes as they are"};
const treeRules skillTree{{".git", "node_modules", "__pycache__"},
                          "skill file",
                          "a skill directory carries text files only, and an archive sent with "
                          "agents deploy --skill keeps bytes as they are"};

// An exact, case-sensitive match against each listed name.
bool isSkipped(const treeRules& rules, std::string_view name) {
  for (std::string_view skipped : rules.skippedDirectories) {
    if (name == skipped) return true;
  }
  return false;
}

// Reads errno when called, so it must come straight after the failing system call, before anything
// else can change errno.
Error systemErrorAt(std::string_view operation, std::string_view path) {
  return systemError(operation, std::string(path), errno);
}

// Collects the files of one tree within the budget of a bundle.
class treeReader {
 public:
  // realRoot must already be resolved by realPath, because link targets are checked against it
  // with isInside.
  treeReader(const treeRules& rules, std::string realRoot)
      : rules_(rules), realRoot_(std::move(realRoot)) {}

  // Called once for each walked entry. skipDirectory for a listed name keeps the walk out of that
  // subtree, and a read error is returned to walkTree as this call's result.
  Result<WalkStep> visit(const WalkEntry& entry) {
    if (entry.isDirectory()) {
      return isSkipped(rules_, entry.name) ? WalkStep::skipDirectory : WalkStep::proceed;
    }
    if (entry.isRegular()) {
      ORV_ASSIGN_OR_RETURN(UniqueFd fd, openWalkedFile(entry));
      ORV_TRY(add(entry, fd.get()));
    } else if (entry.isLink()) {
      ORV_TRY(addLinkTarget(entry));
    }
    // FIFOs, devices and sockets are no part of a bundle.
    return WalkStep::proceed;
  }

  // Moves the map out and leaves files_ moved-from, so call it once, after the walk has finished.
  fileMap take() { return std::move(files_); }

 private:
  // A link is read through only when it leads to a regular file inside the
  // tree; one leading elsewhere, or to a directory (walked in its own
  // place), is left out.
  Status addLinkTarget(const WalkEntry& entry) {
    // The fully resolved target is what the inside check sees, so a relative link such as
    // ../secret.txt is judged by where it ends, not by how it is written.
    ORV_ASSIGN_OR_RETURN(std::string target, realPath(std::string(entry.path)));
    if (!isInside(target, realRoot_)) return okStatus();
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return systemErrorAt("stat", entry.path);
    if (!S_ISREG(info.st_mode)) return okStatus();
    // O_NOFOLLOW refuses a target that has turned into a link since realPath. O_NONBLOCK keeps the
    // open from hanging if the target has been swapped for a FIFO.
    UniqueFd fd(::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return systemErrorAt("open", entry.path);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) return systemErrorAt("stat", entry.path);
    // The inode and device must match the earlier stat; a mismatch means the target was replaced
    // between the stat and the open.
    if (!S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
      return Error("open " + std::string(entry.path) + ": its target changed while it was read");
    }
    // Blocking mode is restored before the read, so the read waits for data as it would on a file
    // opened the normal way.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return systemErrorAt("fcntl", entry.path);
    }
    return add(entry, fd.get());
  }

  // The count cap is checked before reading. room is the smaller of the per-file limit and what is
  // left of the tree budget: with 250 MiB already read, room is 6 MiB, not 100 MiB.
  Status add(const WalkEntry& entry, int fd) {
    // Because the test is >=, the 20000th file is accepted and the 20001st fails.
    if (files_.size() >= maxTreeFiles) {
      return Error(std::string(rules_.fileKind) + "s: more than " + std::to_string(maxTreeFiles) +
                   " files below " + realRoot_);
    }
    std::size_t room = std::min(maxUploadFileBytes, maxTreeBytes - bytes_);
    ORV_ASSIGN_OR_RETURN(std::string content, readDescriptor(fd, std::string(entry.path), room));
    // Backslashes become "/", so a file literally named back\slash.txt is keyed back/slash.txt.
    std::string key(entry.relativePath);
    for (char& c : key) {
      if (c == '\\') c = '/';
    }
    // The check runs after the read, so a binary file adds nothing to bytes_ or files_ and fails
    // the whole tree.
    if (!isValidUtf8(content)) {
      return Error(std::string(rules_.fileKind) + " " + quote(key) + " is not valid UTF-8 text; " +
                   std::string(rules_.binaryHint));
    }
    bytes_ += content.size();
    // A later entry that maps to the same key replaces the earlier content.
    files_[std::move(key)] = std::move(content);
    return okStatus();
  }

  const treeRules& rules_;
  std::string realRoot_;
  fileMap files_;
  // The sum of accepted contents; add uses it to size room for the next file.
  std::size_t bytes_ = 0;
};

// The walk starts from root as given, while links are checked against its real path. A root
// reached through a link therefore still accepts links that stay inside the real directory.
Result<fileMap> readTextTree(const std::string& root, const treeRules& rules) {
  ORV_ASSIGN_OR_RETURN(std::string realRoot, realPath(root));
  treeReader reader(rules, std::move(realRoot));
  ORV_TRY(walkTree(root, [&](const WalkEntry& entry) { return reader.visit(entry); }));
  return reader.take();
}

// stat follows links, so a link to a directory is treated as a directory.
Result<struct stat> lookUp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return systemErrorAt("stat", path);
  return info;
}

JSON contentItem(std::string content) {
  JSON item = JSON::object();
  item["content"] = std::move(content);
  return item;
}

// A content counts unless it is missing, null, or blank in its plain rendering; the tests show a
// number such as 5 is kept.
bool hasContent(const JSON& item) {
  auto content = item.find("content");
  return content != item.end() && !content->is_null() &&
         !trimSpaceView(plainValue(*content)).empty();
}

// A list whose every element is of one kind (null elements allowed).
bool isListOf(const JSON& value, JSON::value_t kind) {
  // An empty array passes for any kind, so "[]" is taken as a list of objects and adds nothing; an
  // array holding only nulls passes too.
  if (!value.is_array()) return false;
  for (const JSON& element : value) {
    if (!element.is_null() && element.type() != kind) return false;
  }
  return true;
}

// The items of one memory file, appended in their order.
void appendFileSeeds(JSON& items, const std::string& path, std::string_view content) {
  // Tried in order: a list of objects, then a list of strings, else the trimmed text itself. A
  // single JSON object, a mixed list and text that is not JSON all fall to the last case.
  std::string trimmed = trimSpace(content);
  if (trimmed.empty()) return;
  Result<JSON> parsed = parseJSON(trimmed);
  // Null elements pass isListOf and are dropped here by the is_object test.
  if (parsed && isListOf(*parsed, JSON::value_t::object)) {
    for (JSON& object : *parsed) {
      // An object is kept whole, with its other members; only its content decides whether it is
      // kept.
      if (object.is_object() && hasContent(object)) items.push_back(std::move(object));
    }
    return;
  }
  if (parsed && isListOf(*parsed, JSON::value_t::string)) {
    for (const JSON& text : *parsed) {
      if (!text.is_string()) continue;
      std::string item = trimSpace(text.get_ref<const std::string&>());
      if (!item.empty()) items.push_back(contentItem(std::move(item)));
    }
    return;
  }
  JSON item = contentItem(std::move(trimmed));
  // Only the plain-text case records the file's name; items from JSON lists carry no metadata.
  item["metadata"] = JSON{{"source_file", lastPathElement(path)}};
  items.push_back(std::move(item));
}

}  // namespace

bool blankText(std::string_view text) { return trimSpaceView(text).empty(); }

// Trailing slashes are stripped but one character is always kept, so "//" becomes "/" and is
// returned, and "a/b/" becomes "a/b", then "b".
std::string lastPathElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Result<std::string> readUploadFile(const std::string& path) {
  return readRegularFile(path, maxUploadFileBytes);
}

Result<std::string> readTextFile(const std::string& path) {
  ORV_ASSIGN_OR_RETURN(std::string content, readUploadFile(path));
  // The whole file is read before the check, so the size limit applies before the UTF-8 test.
  if (!isValidUtf8(content)) return Error("read " + path + ": not valid UTF-8 text");
  return content;
}

// Any non-directory, a zip included, is sent as base64 of its raw bytes; the tests show
// readUploadFile refusing a FIFO given as the path.
Result<JSON> readProjectBundle(const std::string& path) {
  ORV_ASSIGN_OR_RETURN(struct stat info, lookUp(path));
  std::string name = lastPathElement(path);
  if (!S_ISDIR(info.st_mode)) {
    ORV_ASSIGN_OR_RETURN(std::string bytes, readUploadFile(path));
    return JSON{{"content_base64", base64Std(bytes)}, {"filename", name}};
  }
  ORV_ASSIGN_OR_RETURN(fileMap files, readTextTree(path, projectTree));
  JSON bundle = JSON::object();
  bundle["filename"] = name;
  bundle["files"] = JSON::object();
  // Files are added in std::map order, that is, sorted by relative path.
  for (auto& [relative, content] : files) bundle["files"][relative] = std::move(content);
  bundle["name"] = name;
  return bundle;
}

// Texts always come before file items, whatever the order of the flags. The first file that cannot
// be read fails the whole call and drops the items built so far.
Result<JSON> memorySeeds(const std::vector<std::string>& texts,
                         const std::vector<std::string>& files) {
  JSON items = JSON::array();
  for (const std::string& text : texts) {
    std::string trimmed = trimSpace(text);
    if (!trimmed.empty()) items.push_back(contentItem(std::move(trimmed)));
  }
  for (const std::string& path : files) {
    ORV_ASSIGN_OR_RETURN(std::string content, readTextFile(path));
    appendFileSeeds(items, path, content);
  }
  return items;
}

// The name is checked before the path is looked up, so a blank name fails even when the path is
// missing.
Result<cliAgentSoulSkill> readSoulSkill(std::string_view name, const std::string& path) {
  cliAgentSoulSkill skill;
  skill.Name = trimSpace(name);
  if (skill.Name.empty()) return Error("skill name is required");
  ORV_ASSIGN_OR_RETURN(struct stat info, lookUp(path));
  if (!S_ISDIR(info.st_mode)) {
    ORV_ASSIGN_OR_RETURN(std::string content, readTextFile(path));
    skill.Files = fileMap{{"SKILL.md", std::move(content)}};
    return skill;
  }
  ORV_ASSIGN_OR_RETURN(fileMap files, readTextTree(path, skillTree));
  // Only a top-level SKILL.md counts; one at nested/sub/SKILL.md has the key sub/SKILL.md.
  if (files.count("SKILL.md") == 0) return Error("skill directory must contain SKILL.md");
  skill.Files = std::move(files);
  return skill;
}

}  // namespace orvanta::cli
