/*
 * Scans a command's words one by one with exact, whole-word comparison. A flag matches either as
 * its own word, taking the next word as its value, or as "<flag>=<value>" in a single word. The
 * common value-flag list is shared with the positional scanner, so firstPositionalArg skips the
 * values of those flags. Small helpers split comma lists and escape service IDs for URL paths.
 */
#include "internal/cli/frame/flags.h"

#include "internal/cli/frame/positional.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {

// The word must be longer than the flag so the '=' index stays in range. "--app=" matches with an
// empty value, while "--apps=x" fails at the '=' check.
bool isAssignmentOf(std::string_view word, std::string_view flag) {
  return word.size() > flag.size() && word.substr(0, flag.size()) == flag &&
         word[flag.size()] == '=';
}

bool hasFlag(Args words, std::string_view flag) {
  for (const std::string& word : words) {
    if (word == flag) return true;
  }
  return false;
}

bool wantsHelp(Args words) { return hasFlag(words, "--help") || hasFlag(words, "-h"); }

// The first occurrence wins, in either form. The next word is taken even when it looks like a
// flag, so "--app --json" gives "--json". An empty result covers absent, bare in last place, and
// given as empty, and callers cannot tell these apart.
std::string flagValue(Args words, std::string_view flag) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == flag) {
      if (i + 1 < words.size()) return words[i + 1];
      continue;  // a flag in last place has no value
    }
    if (isAssignmentOf(word, flag)) return word.substr(flag.size() + 1);
  }
  return "";
}

std::vector<std::string> flagValues(Args words, std::string_view flag) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == flag) {
      // ++i consumes the value so it is not read again as a flag; "--tag --tag x" yields just
      // "--tag".
      if (i + 1 < words.size()) values.push_back(words[++i]);
    } else if (isAssignmentOf(word, flag)) {
      values.push_back(word.substr(flag.size() + 1));
    }
  }
  return values;
}

// A value that fails to parse, or that is zero or negative, gives the fallback. A bare "5" with no
// unit and "-1s" both do this.
Duration parseDurationFlag(Args words, std::string_view flag, Duration fallback) {
  std::string value = flagValue(words, flag);
  if (value.empty()) return fallback;
  Result<Duration> parsed = parseDuration(value);
  if (!parsed || *parsed <= Duration::zero()) return fallback;
  return *parsed;
}

const valueFlagList& commonValueFlags() {
  static const valueFlagList flags = {
      "--service-id", "--category",   "--scope",      "--limit",   "--app",
      "--input",      "--input-file", "--image-file", "--timeout", "--interval",
      "--visibility", "--value",      "--value-file",
  };
  return flags;
}

bool takesValueFlag(std::string_view word) { return isValueFlag(word, commonValueFlags()); }

std::string firstPositionalArg(Args words) { return positionalWord(words, commonValueFlags()); }

// The loop runs while start <= size, so the piece after the last comma is read. A trailing comma
// gives an empty piece, which is dropped.
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string item = trimSpace(text.substr(start, comma - start));
    if (!item.empty()) items.push_back(std::move(item));
    start = comma + 1;
  }
  return items;
}

// Any ':' that the path-segment escape leaves in place is written as %3A, so "app:x" becomes
// "app%3Ax".
std::string pathEscapeServiceID(std::string_view id) {
  std::string escaped = escapePathSegment(id);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    if (c == ':') {
      out += "%3A";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace orvanta::cli
