/*
 * Reads JSON text step by step with a Cursor, reproducing what parseJSON accepts, and finds or
 * reads one member without building a tree of the whole text. Each Cursor step peeks at the next
 * byte, hands the grammar to the jsonscan scanners and, on any failure, calls stop(), so every
 * later step fails too. Values that no record reads are walked with SkipHandler, which also
 * refuses numbers a double cannot hold. findMember keeps every occurrence of the wanted name,
 * dropping earlier ones with the same key, and picks the one the match rule wants. When the scan
 * cannot answer, diagnose parses the whole text to say why.
 */
#include "internal/support/json_record_scan.h"

namespace orvanta::recordscan {
namespace {

using jsonscan::Scalar;

// Checks a passed-over value as parseJSON would: grammar and nesting by the
// walker, and numbers too large for a double (which parseJSON refuses even
// where no record looks).
struct SkipHandler : jsonscan::NullHandler {
  void scalar(const char* begin, const char* end, Scalar kind) {
    // Only numbers are examined, and only until one has been found out of range; one failure is
    // enough to refuse the text.
    if (kind != Scalar::number || outOfRange) return;
    // Without an exponent, a number needs over 300 digits to overflow.
    bool exponent = end - begin > 300;
    // The search for an exponent only runs when the length test has not already decided, so short
    // plain numbers like 12345 never reach the conversion. "1e300" converts and passes; "1e400"
    // fails to convert and marks the text.
    for (const char* p = begin; p < end && !exponent; ++p) exponent = *p == 'e' || *p == 'E';
    if (exponent && !jsontree::numberValue(begin, end)) outOfRange = true;
  }
  bool outOfRange = false;
};

}  // namespace

bool Cursor::null() {
  // The value is left in place when it does not start with 'n', so callers can try another reader
  // on it. Text that starts with 'n' but is not the literal, such as "nul", stops the cursor.
  if (peek() != 'n') return false;
  auto literal = jsonscan::detail::scanLiteral(p_, end_, Scalar::nullLiteral);
  if (literal.failure) return stop();
  p_ = literal.end;
  return true;
}

bool Cursor::token(const char*& begin, const char*& end, bool& plain) {
  // The span it returns includes both quotes. "plain" comes from the scanner and decides whether
  // text() copies the bytes as they stand or decodes them.
  if (peek() != '"') return stop();
  auto scanned = jsonscan::detail::scanString(p_, end_);
  if (scanned.failure) return stop();
  begin = p_;
  end = scanned.end;
  plain = scanned.plain;
  p_ = scanned.end;
  return true;
}

bool Cursor::text(std::string& out) {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool plain = true;
  if (!token(begin, end, plain)) return false;
  if (plain) {
    // The pointers shift by one on each side to drop the quotes.
    out.assign(begin + 1, end - 1);
  } else {
    out.clear();
    jsonscan::appendDecoded(out, begin + 1, end - 1);
  }
  return true;
}

bool Cursor::boolean(bool& out) {
  const int next = peek();
  // Only 't' or 'f' can start a boolean; anything else, null included, stops the cursor, since
  // callers take null before this step.
  if (next != 't' && next != 'f') return stop();
  Scalar kind = next == 't' ? Scalar::trueLiteral : Scalar::falseLiteral;
  auto literal = jsonscan::detail::scanLiteral(p_, end_, kind);
  if (literal.failure) return stop();
  p_ = literal.end;
  out = next == 't';
  return true;
}

bool Cursor::number(JSON& out) {
  const int next = peek();
  if (next != '-' && (next < '0' || next > '9')) return stop();
  auto scanned = jsonscan::detail::scanNumber(p_, end_);
  // The grammar check and the conversion are separate. A number like 1e400 passes the scan but
  // fails numberValue, and the cursor then stops without moving.
  if (scanned.failure) return stop();
  auto value = jsontree::numberValue(p_, scanned.end);
  if (!value) return stop();
  out = std::move(*value);
  p_ = scanned.end;
  return true;
}

bool Cursor::tree(JSON& out) {
  if (stopped_) return false;
  // The cursor's current depth is passed in, so the nesting limit also counts the containers
  // already opened around this value.
  auto value = jsontree::buildValue(p_, end_, depth_);
  if (!value) return stop();
  out = std::move(*value);
  return true;
}

bool Cursor::skip() {
  if (stopped_) return false;
  SkipHandler handler;
  // A true result from walkValue means the walk failed. Either that or an out-of-range number
  // stops the scan.
  if (jsonscan::walkValue(p_, end_, handler, depth_) || handler.outOfRange) return stop();
  return true;
}

// Compares each pair once, so "id" and "ID" in one list count as overlapping.
bool namesOverlap(const std::string_view* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (equalFoldAscii(names[i], names[j])) return true;
    }
  }
  return false;
}

std::size_t fieldFor(std::string_view name, const std::string_view* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The size test is a cheap filter before the case-folded compare. With names {"name","ready"},
    // "READY" gives 1 and "other" gives 2, which equals count.
    if (names[i].size() == name.size() && equalFoldAscii(names[i], name)) return i;
  }
  return count;
}

foundMember findMember(std::string_view text, std::string_view name, memberMatch match) {
  using kind = foundMember::kind;
  Cursor c(text.data(), text.data() + text.size());
  // A text that is just null has no member, so the result is absent. "null x" stops instead, and
  // diagnose then reports it as invalid.
  if (c.null()) return {c.atEnd() ? kind::absent : kind::stopped, {}, false};
  struct occurrence {
    std::string name;
    std::string_view value;
    bool null;
  };
  std::vector<occurrence> matching;
  bool ok = forEachMember(c, [&](std::string_view key) {
    const bool matches = match == memberMatch::exactName ? key == name : equalFoldAscii(key, name);
    // Members that do not match are still checked in full, because any fault anywhere in the text
    // decides the answer.
    if (!matches) return c.skip();
    // peek() moves past white space, so begin lands on the value's first byte.
    c.peek();
    const char* begin = c.at();
    const bool null = c.null();
    if (!null && !c.skip()) return false;
    // Only an earlier occurrence with exactly the same key is dropped, as the tree keeps one copy
    // of a repeated name. {"data":1,"Data":2} keeps both entries, and recordRule then takes 2.
    std::erase_if(matching, [&](const occurrence& earlier) { return earlier.name == key; });
    matching.push_back({std::string(key), {begin, static_cast<std::size_t>(c.at() - begin)}, null});
    return true;
  });
  // A scan that failed, or text left after the object, gives no answer here, and the caller falls
  // back to diagnose.
  if (!ok || !c.atEnd()) return {kind::stopped, {}, false};
  for (auto it = matching.rbegin(); it != matching.rend(); ++it) {
    // recordRule passes over null occurrences. Under exactName every entry has the exact key, so
    // after the erase at most one remains and it is returned even when null:
    // {"data":{},"data":null} is found as null.
    if (!it->null || match == memberMatch::exactName) {
      return {kind::found, it->value, it->null};
    }
  }
  return {kind::absent, {}, false};
}

memberReading diagnose(std::string_view text) {
  auto parsed = parseJSON(text);
  if (!parsed) return memberReading::invalid;
  if (parsed->is_null()) return memberReading::absent;
  if (!parsed->is_object()) return memberReading::notObject;
  // A valid object reaches this point only when the scan could not finish reading it.
  return memberReading::mismatch;
}

JSON* lastMatchingMember(JSON& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  JSON* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Every member is visited, so the last non-null match wins and earlier ones are overwritten.
    if (!it.value().is_null() && equalFoldAscii(it.key(), name)) found = &it.value();
  }
  return found;
}

}  // namespace orvanta::recordscan
