// Records read straight from JSON text, driven by their jsonFields() lists,
// without first parsing the whole text into a tree: for replies large
// enough that the tree would cost more than the records (a tool catalog of
// thousands of descriptors). Only free-form members (JSON) and records that
// read themselves from a tree get one, built just for their value.
//
// The answer is always the one of parseJSON followed by the strict reader
// (json.h, ObjectReader). The scan covers the common case; whenever it meets
// something whose meaning depends on the whole tree (a fault of any kind, a
// member given twice in one object, which the tree keeps only once) it stops
// and the text is read again through the tree, which then decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/support/json.h"
#include "internal/support/json_record.h"
#include "internal/support/json_scan.h"
#include "internal/support/json_tree.h"
#include "internal/support/text.h"

namespace orvanta {
namespace recordscan {

// Where a scan stands in the text. The first step that fails stops the
// scan for good: every later step fails too.
class Cursor {
 public:
  Cursor(const char* begin, const char* end) : p_(begin), end_(end) {}

  bool stopped() const { return stopped_; }
  bool stop() {
    stopped_ = true;
    return false;
  }

  // The next byte after white space, or -1 at the end (or once stopped).
  int peek() {
    while (p_ < end_ && jsonscan::isSpace(*p_)) ++p_;
    return p_ < end_ && !stopped_ ? static_cast<unsigned char>(*p_) : -1;
  }
  // Takes the next byte, which must be `c`.
  bool take(char c) {
    if (peek() != static_cast<unsigned char>(c)) return stop();
    ++p_;
    return true;
  }
  // Opens a container with `c`, counting the nesting as parseJSON does.
  bool open(char c) {
    if (depth_ >= jsonscan::maxDepth || !take(c)) return stop();
    ++depth_;
    return true;
  }
  void closed() { --depth_; }
  bool atEnd() { return !stopped_ && peek() == -1; }
  // Where the cursor stands: just after the last value taken, before any
  // white space that follows it.
  const char* at() const { return p_; }

  // True when the next value is null (taken); false otherwise, the value
  // left where it is.
  bool null();
  bool text(std::string& out);
  bool boolean(bool& out);
  // A number as parseJSON holds it.
  bool number(JSON& out);
  // Any value, built as parseJSON builds it.
  bool tree(JSON& out);
  // Any value, checked as parseJSON checks it and passed over.
  bool skip();
  // The next string token, quotes included.
  bool token(const char*& begin, const char*& end, bool& plain);

 private:
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  bool stopped_ = false;
};

// Calls `member(name)` for every member of the object at the cursor, in
// text order, with the unescaped name; the callback takes the value.
template <class F>
bool forEachMember(Cursor& c, F&& member) {
  if (!c.open('{')) return false;
  if (c.peek() == '}') {
    c.take('}');
    c.closed();
    return true;
  }
  std::string scratch;  // names with escapes only
  for (;;) {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool plain = true;
    if (!c.token(begin, end, plain)) return false;
    std::string_view name(begin + 1, static_cast<std::size_t>(end - begin - 2));
    if (!plain) {
      scratch.clear();
      jsonscan::appendDecoded(scratch, begin + 1, end - 1);
      name = scratch;
    }
    if (!c.take(':') || !member(name)) return c.stop();
    const int next = c.peek();
    if (next == ',') {
      c.take(',');
      continue;
    }
    if (next != '}') return c.stop();
    c.take('}');
    c.closed();
    return true;
  }
}

// Calls `element()` for every element of the list at the cursor; the
// callback takes the element.
template <class F>
bool forEachElement(Cursor& c, F&& element) {
  if (!c.open('[')) return false;
  if (c.peek() == ']') {
    c.take(']');
    c.closed();
    return true;
  }
  for (;;) {
    if (!element()) return c.stop();
    const int next = c.peek();
    if (next == ',') {
      c.take(',');
      continue;
    }
    if (next != ']') return c.stop();
    c.take(']');
    c.closed();
    return true;
  }
}

template <class R>
bool readRecord(Cursor& c, R& record);

// One member's value, known not to be null, read as ObjectReader reads a
// member of that type (json_record.h lists the kinds).
template <class M>
bool readValue(Cursor& c, M& out) {
  using jsonrecord::isOptional;
  using jsonrecord::isStringMap;
  using jsonrecord::isVector;
  if constexpr (std::is_same_v<M, std::string>) {
    return c.text(out);
  } else if constexpr (std::is_same_v<M, bool>) {
    return c.boolean(out);
  } else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, int>) {
    JSON number;
    if (!c.number(number)) return false;
    auto value = jsontree::integerLiteral(number);
    if (!value || *value < std::numeric_limits<M>::min() ||
        *value > std::numeric_limits<M>::max()) {
      return c.stop();
    }
    out = static_cast<M>(*value);
    return true;
  } else if constexpr (std::is_same_v<M, double> || std::is_same_v<M, std::optional<double>>) {
    JSON number;
    if (!c.number(number)) return false;
    out = number.get<double>();
    return true;
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    std::vector<std::string> items;
    bool ok = forEachElement(c, [&] {
      items.emplace_back();
      return c.null() || c.text(items.back());
    });
    if (ok) out = std::move(items);
    return ok;
  } else if constexpr (std::is_same_v<M, std::map<std::string, std::string>>) {
    return forEachMember(c, [&](std::string_view key) {
      std::string& slot = out[std::string(key)];
      if (!c.null()) return c.text(slot);
      slot.clear();
      return true;
    });
  } else if constexpr (std::is_same_v<M, std::optional<std::map<std::string, std::string>>>) {
    std::map<std::string, std::string> map;
    if (!readValue(c, map)) return false;
    out = std::move(map);
    return true;
  } else if constexpr (std::is_same_v<M, JSON>) {
    JSON object;
    if (c.peek() != '{' || !c.tree(object)) return c.stop();
    if (!out.is_object() || out.empty()) {
      out = std::move(object);
    } else {
      for (auto it = object.begin(); it != object.end(); ++it) out[it.key()] = std::move(*it);
    }
    return true;
  } else if constexpr (std::is_same_v<M, std::optional<JSON>>) {
    JSON value;
    if (!c.tree(value)) return false;
    out = std::move(value);
    return true;
  } else if constexpr (jsonrecord::isItemFeed<M>::value) {
    std::size_t index = 0;
    return forEachElement(c, [&] {
      typename M::value_type item{};
      if (!c.null() && !readRecord(c, item)) return false;
      out.take(index++, std::move(item));
      return true;
    });
  } else if constexpr (isOptional<M>::value) {
    typename M::value_type item{};
    if (!readRecord(c, item)) return false;
    out = std::move(item);
    return true;
  } else if constexpr (isVector<M>::value) {
    M items;
    bool ok = forEachElement(c, [&] {
      items.emplace_back();
      return c.null() || readRecord(c, items.back());
    });
    if (ok) out = std::move(items);
    return ok;
  } else if constexpr (isStringMap<M>::value) {
    return forEachMember(c, [&](std::string_view key) {
      typename M::mapped_type item{};
      if (!c.null() && !readRecord(c, item)) return false;
      out[std::string(key)] = std::move(item);
      return true;
    });
  } else {
    return readRecord(c, out);
  }
}

template <class R, std::size_t I>
bool readField(Cursor& c, R& record) {
  return readValue(c, record.*(std::get<I>(jsonrecord::fieldList<R>).member));
}

template <class R, std::size_t... I>
constexpr std::array<bool (*)(Cursor&, R&), sizeof...(I)> fieldReaders(std::index_sequence<I...>) {
  return {&readField<R, I>...};
}

// True when two of the names differ only in letter case: one member would
// then fill both, which the scan leaves to the tree.
bool namesOverlap(const std::string_view* names, std::size_t count);

// The index of the field the member name fills, or `count` for none.
std::size_t fieldFor(std::string_view name, const std::string_view* names, std::size_t count);

// A record listed by jsonFields(), member by member; any other record (one
// with its own readJSON) reads the tree of its value.
template <class R>
bool readRecord(Cursor& c, R& record) {
  if constexpr (jsonListedRecord<R>) {
    constexpr std::size_t count = jsonrecord::fieldCount<R>;
    static constexpr const auto& names = jsonrecord::fieldNames<R>;
    static constexpr auto readers = fieldReaders<R>(std::make_index_sequence<count>{});
    static const bool overlap = namesOverlap(names.data(), count);
    if (overlap) return c.stop();
    std::array<bool, count> filled{};
    return forEachMember(c, [&](std::string_view name) {
      const std::size_t i = fieldFor(name, names.data(), count);
      if (i == count) return c.skip();
      // A field met twice in one object (a name repeated, or written in
      // other letter cases): the tree keeps a repeated name only at its
      // last place, so the tree decides.
      if (filled[i]) return c.stop();
      filled[i] = true;
      return c.null() || readers[i](c, record);
    });
  } else {
    JSON value;
    if (!c.tree(value)) return false;
    return readJSON(value, record) || c.stop();
  }
}

// Scans for the list held by the object member `name` (matched as the
// reader matches names) and hands each element to `take`; false when the
// scan stopped or found no list there.
template <class R, class Take>
bool scanMemberList(std::string_view text, std::string_view name, Take& take) {
  Cursor c(text.data(), text.data() + text.size());
  bool seen = false;
  bool found = false;
  bool ok = forEachMember(c, [&](std::string_view key) {
    if (!equalFoldAscii(key, name)) return c.skip();
    if (seen) return c.stop();
    seen = true;
    if (c.null()) return true;
    found = true;
    return forEachElement(c, [&] {
      R item{};
      if (!c.null() && !readRecord(c, item)) return false;
      take(std::move(item));
      return true;
    });
  });
  return ok && found && c.atEnd();
}

// The last non-null member of the object whose name matches, as the reader
// matches names; nullptr when there is none.
JSON* lastMatchingMember(JSON& object, std::string_view name);

}  // namespace recordscan

// Which member of an object readMember reads.
enum class memberMatch {
  // As records match names: letter case aside, the last one that is not
  // null; a null member counts as absent.
  recordRule,
  // As a lookup in a map finds it: the name exactly as written; a null
  // there is read as an empty value.
  exactName,
};

// How readMember went.
enum class memberReading {
  read,       // the member's value was read
  absent,     // an object without the member, or the text null
  notObject,  // valid JSON, but neither an object nor null
  mismatch,   // the member's value does not read as the value asked for
  invalid,    // not JSON
};

namespace recordscan {

// The value text of the member readMember reads, found in one pass that
// checks the whole text as parseJSON would. A repeated name counts as the
// tree counts it: only its last occurrence, in that occurrence's place.
struct foundMember {
  enum class kind { found, absent, stopped } how = kind::stopped;
  std::string_view value;  // found: the value's text
  bool null = false;       // found: the value is null (exactName only)
};
foundMember findMember(std::string_view text, std::string_view name, memberMatch match);

// Why the scan stopped, told by parseJSON: invalid, absent (the text null)
// or notObject; mismatch for an object the scan could not finish.
memberReading diagnose(std::string_view text);

// A valid JSON value text (not null) read as R: any value (JSON), the text
// itself (std::string_view), a record or a list of records.
template <class R>
bool readValueText(std::string_view value, R& out) {
  Cursor c(value.data(), value.data() + value.size());
  if constexpr (std::is_same_v<R, std::string_view>) {
    out = value;
    return true;
  } else if constexpr (std::is_same_v<R, JSON>) {
    return c.tree(out);
  } else {
    if (readValue(c, out) && c.atEnd()) return true;
    // Stopped on something only the tree decides (a field repeated inside).
    out = R{};
    auto parsed = parseJSON(value);
    if (!parsed) return false;
    if constexpr (jsonrecord::isVector<R>::value) {
      return orvanta::readJSONList(*parsed, out);
    } else {
      return orvanta::readRecord(*parsed, out);
    }
  }
}

}  // namespace recordscan

// Reads the value of the member `name` of a JSON object text into `out`,
// without a tree of the whole text: any value (JSON), the value's own text
// (std::string_view, pointing into `text`), a record or a list of records.
// The answer is the one of parseJSON followed by the strict reader.
template <class R>
memberReading readMember(std::string_view text, std::string_view name, memberMatch match, R& out) {
  using kind = recordscan::foundMember::kind;
  try {
    const recordscan::foundMember found = recordscan::findMember(text, name, match);
    if (found.how == kind::absent) return memberReading::absent;
    if (found.how == kind::found) {
      if (found.null) {
        out = R{};
        return memberReading::read;
      }
      return recordscan::readValueText(found.value, out) ? memberReading::read
                                                         : memberReading::mismatch;
    }
  } catch (const std::exception&) {
  }
  return recordscan::diagnose(text);
}

// Reads the list held by the member `name` of a JSON object text (the
// `data` of an envelope reply, say) element by element into records of
// type R, handing each to `take(R&&)` as it is read. The member is found as
// the reader finds members (letter case aside, the last non-null one); a
// null element gives an empty record. False when the text is not such an
// object or an element does not read. Whenever elements already handed
// over must be forgotten (the text is read once more through the tree, or
// it turned out unrecognised), `restart()` is called first.
template <class R, class Take, class Restart>
bool readMemberList(std::string_view text, std::string_view name, Take&& take, Restart&& restart) {
  try {
    if (recordscan::scanMemberList<R>(text, name, take)) return true;
  } catch (const std::exception&) {
  }
  restart();
  try {
    auto parsed = parseJSON(text);
    JSON* list = parsed ? recordscan::lastMatchingMember(*parsed, name) : nullptr;
    if (list == nullptr || !list->is_array()) return false;
    for (JSON& element : *list) {
      R item{};
      if (!element.is_null() && !readRecord(element, item)) {
        restart();
        return false;
      }
      take(std::move(item));
      element = JSON();  // the tree shrinks as the records grow
    }
    return true;
  } catch (const std::exception&) {
    restart();
    return false;
  }
}

// A JSON text that is one object (or null, an empty record) read straight
// into a record, which starts as `blank`. Nothing when the scan cannot
// decide: the caller then reads the text through the tree, whose answer (a
// record or its failure) is the one that counts.
template <jsonListedRecord R>
std::optional<R> scanWholeRecord(std::string_view text, const R& blank = R{}) {
  try {
    recordscan::Cursor c(text.data(), text.data() + text.size());
    std::optional<R> record(blank);
    if (c.null()) return c.atEnd() ? std::move(record) : std::nullopt;
    if (c.peek() != '{' || !recordscan::readRecord(c, *record) || !c.atEnd()) return std::nullopt;
    return record;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The record held by the member `name` of a JSON object text, found and
// read as records find their members (readMember, recordRule); nothing when
// the text is not such an object, the member is missing or null, or does
// not read.
template <class R>
std::optional<R> readMemberRecord(std::string_view text, std::string_view name) {
  R record{};
  if (readMember(text, name, memberMatch::recordRule, record) != memberReading::read) {
    return std::nullopt;
  }
  return record;
}

}  // namespace orvanta
