/*
 * Finds the positional words in a command's arguments, passing over flags and the values that bare
 * value flags take. valueFlagsOf gathers value-taking flag names from a command spec tree and
 * joinValueFlags merges two lists. positionalIndexes does the one scan, and positionalWords and
 * positionalWord are built on it, so all three agree on what is positional.
 */
#include "internal/cli/frame/positional.h"

#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Depth first: a record's own flags come before its children's, and duplicates are kept. A flag
// counts when its Value placeholder is non-empty.
void collectValueFlags(const commandSpec& record, valueFlagList& names) {
  for (const flagSpec& flag : record.Flags) {
    if (!flag.Value.empty()) names.push_back(flag.Name);
  }
  for (const commandSpec& child : record.Children) collectValueFlags(child, names);
}

}  // namespace

valueFlagList valueFlagsOf(const commandSpec& record) {
  valueFlagList names;
  collectValueFlags(record, names);
  return names;
}

// Taking first by value lets it be appended to and returned directly. Order is first then second,
// and duplicates are not removed.
valueFlagList joinValueFlags(valueFlagList first, const valueFlagList& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The word is compared untrimmed, so callers trim first, as positionalIndexes does. An empty flag
// list always gives false.
bool isValueFlag(std::string_view word, std::span<const std::string> flags) {
  for (std::string_view flag : flags) {
    if (word == flag || isAssignmentOf(word, flag)) return true;
  }
  return false;
}

std::vector<std::size_t> positionalIndexes(Args words, std::span<const std::string> valueFlags,
                                           std::size_t limit) {
  std::vector<std::size_t> found;
  // The loop stops as soon as limit positions are found; allPositionals makes it unbounded.
  for (std::size_t i = 0; i < words.size() && found.size() < limit; ++i) {
    const std::string_view word = trimSpaceView(words[i]);
    if (word.empty() || word == "--json") continue;
    if (isValueFlag(word, valueFlags)) {
      // The bare form takes the next word as its value even when that word looks like a flag or
      // "--json". A bare flag at the end has nothing to take.
      if (word.find('=') == std::string_view::npos && i + 1 < words.size()) ++i;
      continue;
    }
    // word is non-empty here, so front() is valid. A lone "-" is passed over like any other dash
    // word.
    if (word.front() == '-') continue;
    found.push_back(i);
  }
  return found;
}

std::vector<std::string> positionalWords(Args words, std::span<const std::string> valueFlags,
                                         std::size_t limit) {
  std::vector<std::string> found;
  for (std::size_t i : positionalIndexes(words, valueFlags, limit)) {
    found.push_back(trimSpace(words[i]));
  }
  return found;
}

std::string positionalWord(Args words, std::span<const std::string> valueFlags, std::size_t index) {
  // Asking for only index + 1 positions lets the scan stop early. A result shorter than that means
  // there is no word at index.
  std::vector<std::size_t> found = positionalIndexes(words, valueFlags, index + 1);
  return found.size() > index ? trimSpace(words[found[index]]) : "";
}

}  // namespace orvanta::cli
