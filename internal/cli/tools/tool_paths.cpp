// Dotted paths into replies and the status tests of the wait loop.
#include <charconv>

#include "internal/cli/tools/tool_runner.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"
#include "internal/support/unicode_case.h"

namespace orvanta::cli {
namespace {

// Only all-digit parts count as indices, so "-1", "+1" and " 1" are rejected before parsing.
// from_chars reports values too large for size_t, so such a part also gives nullopt; "007" gives
// 7.
std::optional<std::size_t> listIndex(std::string_view part) {
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::size_t index = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return index;
}

// Moves one level down: an object by its exact, untrimmed key, an array by its index. A blank
// part, a null value or a scalar ends the walk with nullptr.
const JSON* step(const JSON& current, std::string_view part) {
  if (trimSpaceView(part).empty() || current.is_null()) return nullptr;
  if (current.is_object()) {
    auto it = current.find(std::string(part));
    return it == current.end() ? nullptr : &it.value();
  }
  if (current.is_array()) {
    auto index = listIndex(part);
    if (!index || *index >= current.size()) return nullptr;
    return &current[*index];
  }
  return nullptr;
}

// The path without its first part when it begins with "data.".
std::optional<std::string_view> withoutDataPrefix(std::string_view path) {
  constexpr std::string_view prefix = "data.";
  // On a path shorter than the prefix, substr just returns the shorter text, so no bounds error
  // can occur.
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  return path.substr(prefix.size());
}

}  // namespace

// "job.items.0.id" walks the key job, the key items, index 0 and then the key id. An empty path or
// a trailing dot ends in a blank part and gives nullptr, and keys that contain dots cannot be
// reached.
const JSON* valueAtPath(const JSON& value, std::string_view path) {
  const JSON* current = &value;
  while (true) {
    std::size_t dot = path.find('.');
    current = step(*current, path.substr(0, dot));
    if (current == nullptr || dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

// Strings are trimmed and other values go through plainValue; a missing or null value gives "",
// the same as a blank string.
std::string stringAtPath(const JSON& value, std::string_view path) {
  if (trimSpaceView(path).empty()) return "";
  const JSON* found = valueAtPath(value, path);
  if (found == nullptr || found->is_null()) return "";
  if (found->is_string()) return trimSpace(found->get_ref<const std::string&>());
  return trimSpace(plainValue(*found));
}

bool hasValueAtPath(const JSON& value, std::string_view path) {
  if (trimSpaceView(path).empty()) return false;
  const JSON* found = valueAtPath(value, path);
  if (found == nullptr || found->is_null()) return false;
  // Empty objects, arrays and blank strings count as absent, while numbers and booleans, including
  // 0 and false, count as present.
  if (found->is_object() || found->is_array()) return !found->empty();
  if (found->is_string()) return !trimSpaceView(found->get_ref<const std::string&>()).empty();
  return true;
}

// Paths are tried in order, and each "data." path is retried without that prefix, so "data.status"
// also finds a top-level "status".
std::string firstStringAtPaths(const JSON& value, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::string found = stringAtPath(value, path);
    if (found.empty()) {
      if (auto shorter = withoutDataPrefix(path)) found = stringAtPath(value, *shorter);
    }
    if (!found.empty()) return found;
  }
  return "";
}

bool hasValueAtAnyPath(const JSON& value, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (hasValueAtPath(value, path)) return true;
    auto shorter = withoutDataPrefix(path);
    if (shorter && hasValueAtPath(value, *shorter)) return true;
  }
  return false;
}

bool stringInSlice(std::string_view value, const std::vector<std::string>& items) {
  std::string wanted = toLowerUnicode(trimSpaceView(value));
  for (const std::string& item : items) {
    if (toLowerUnicode(trimSpaceView(item)) == wanted) return true;
  }
  return false;
}

// A non-empty terminal list decides on its own. Otherwise any status that is not pending is
// terminal: with pending ["queued","running"], "done" is terminal and "Running" is not. With both
// lists empty, every status, even "", is terminal.
bool isTerminalStatus(std::string_view status, const toolprotocol::WaitSpec& wait) {
  if (stringInSlice(status, wait.TerminalStatuses)) return true;
  if (!wait.TerminalStatuses.empty()) return false;
  return !stringInSlice(status, wait.PendingStatuses);
}

}  // namespace orvanta::cli
