// JSON for the whole system. nlohmann's ordered_json holds parsed trees (it
// keeps member order, which the strict reader needs for "last one wins");
// everything the system writes goes through JSONWriter, never dump().
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/support/error.h"

namespace orvanta {

using JSON = nlohmann::ordered_json;

// Parses exactly one JSON value (white space around it allowed) with a strict
// grammar. Nesting deeper than 10000 levels is an error; invalid UTF-8 bytes in
// strings and lone surrogate escapes decode as U+FFFD. Never throws.
Result<JSON> parseJSON(std::string_view text);

// True when the text is exactly one valid JSON value (same grammar as parseJSON).
bool isValidJSON(std::string_view text);

// The body re-indented: every token keeps its text, each element of an object
// or list starts a new line indented by `indent` per level, "key": value,
// empty containers stay "{}" / "[]", white space before the value is dropped
// and white space after it is kept. Empty optional when the text is not valid
// JSON. Iterative: nesting depth costs no stack.
std::optional<std::string> indentJSON(std::string_view text, std::string_view indent = "  ");

// Writes JSON the way the system's output rules demand: records in declared
// order (the caller writes members in order), maps (free-form JSON objects)
// with keys in byte order at every level, "<", ">", "&", U+2028 and U+2029
// escaped, invalid UTF-8 written as \ufffd, numbers in the shortest form that
// reads back (plain for 1e-6 <= |x| < 1e21, exponent otherwise), every number
// of a free-form value written as a double. NaN and infinities make finish() fail.
class JSONWriter {
 public:
  enum class Style { compact, indented };  // indented: two blanks per level

  explicit JSONWriter(Style style = Style::compact);

  JSONWriter& beginObject();
  JSONWriter& endObject();
  JSONWriter& beginArray();
  JSONWriter& endArray();
  JSONWriter& key(std::string_view name);

  JSONWriter& string(std::string_view text);
  JSONWriter& number(double value);
  JSONWriter& integer(std::int64_t value);
  JSONWriter& boolean(bool value);
  JSONWriter& null();
  JSONWriter& value(const JSON& freeForm);
  // A valid JSON text embedded as it is (re-encoded compactly or indented to
  // match the style, strings re-escaped by the rules above).
  JSONWriter& raw(std::string_view jsonText);
  JSONWriter& texts(const std::vector<std::string>& list);

  // Members, always written.
  JSONWriter& member(std::string_view name, std::string_view text);
  JSONWriter& member(std::string_view name, const char* text) {
    return member(name, std::string_view(text));
  }
  JSONWriter& member(std::string_view name, const std::string& text) {
    return member(name, std::string_view(text));
  }
  JSONWriter& member(std::string_view name, bool flag);
  JSONWriter& memberNumber(std::string_view name, double number);
  JSONWriter& memberInteger(std::string_view name, std::int64_t number);
  JSONWriter& member(std::string_view name, const JSON& freeForm);
  JSONWriter& member(std::string_view name, const std::vector<std::string>& list);

  // Numbers go through memberNumber or memberInteger: without these two, an int
  // would quietly pick the bool overload.
  template <class T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
  JSONWriter& member(std::string_view name, T number) = delete;
  template <class T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
  JSONWriter& memberOmitEmpty(std::string_view name, T number) = delete;

  // Members left out when empty: empty text, false, empty list, absent or
  // empty object, absent number.
  JSONWriter& memberOmitEmpty(std::string_view name, std::string_view text);
  JSONWriter& memberOmitEmpty(std::string_view name, const char* text) {
    return memberOmitEmpty(name, std::string_view(text));
  }
  JSONWriter& memberOmitEmpty(std::string_view name, const std::string& text) {
    return memberOmitEmpty(name, std::string_view(text));
  }
  JSONWriter& memberOmitEmpty(std::string_view name, bool flag);
  JSONWriter& memberOmitEmpty(std::string_view name, const std::vector<std::string>& list);
  JSONWriter& memberOmitEmpty(std::string_view name, const std::optional<double>& number);
  JSONWriter& memberOmitEmpty(std::string_view name, const JSON& freeFormObject);  // null or {}

  // The document, or the first error met (NaN, infinity, unbalanced calls).
  Result<std::string> finish();

 private:
  void beforeValue();
  void newline();
  void fail(std::string message);

  Style style_;
  std::string out_;
  struct Level {
    bool isObject;
    bool empty;
  };
  std::vector<Level> stack_;
  bool afterKey_ = false;
  std::optional<std::string> error_;
};

// The JSON number text of a double: shortest round-trip digits, plain
// notation when 1e-6 <= |x| < 1e21 (and for 0), exponent otherwise (1e+21,
// 1e-7). Empty optional for NaN and infinities.
std::optional<std::string> jsonNumberText(double value);

// JSON string literal of a text, escaped as JSONWriter does.
std::string jsonQuote(std::string_view text);

// A deep copy that uses no stack per level: nlohmann's copy constructor
// recurses, which a value nested 10000 levels deep does not survive.
JSON copyJSON(const JSON& value);

// Records whose members are listed once (json_record.h) read and write
// through these two templates, defined there.
template <class R>
concept jsonListedRecord = requires {
  R::jsonFields();
};
template <jsonListedRecord R>
bool readJSON(const JSON& value, R& record);
template <jsonListedRecord R>
void writeJSON(JSONWriter& w, const R& record);

// A record read or written whichever way it declares its members (a field
// list or its own pair); call these from namespaces that declare readJSON
// overloads of their own, which would hide the listed-record templates.
template <class R>
bool readRecord(const JSON& value, R& record) {
  return readJSON(value, record);
}
template <class R>
void writeRecord(JSONWriter& w, const R& record) {
  writeJSON(w, record);
}

// Records: a type R takes part when these two functions exist for it (found
// by argument-dependent lookup):
//   void writeJSON(JSONWriter& w, const R& record);   // writes one value
//   bool readJSON(const JSON& value, R& record);      // false: unrecognised
template <class R>
Result<std::string> encodeJSON(const R& record,
                               JSONWriter::Style style = JSONWriter::Style::compact) {
  JSONWriter w(style);
  writeJSON(w, record);
  return w.finish();
}

// A JSON list of records read element by element; a null element stays a
// zero record. False (and `out` untouched) when the value is not a list or
// one element does not read.
template <class R>
bool readJSONList(const JSON& value, std::vector<R>& out) {
  if (!value.is_array()) return false;
  std::vector<R> items(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_null() && !readJSON(value[i], items[i])) return false;
  }
  out = std::move(items);
  return true;
}

// Reads members of one JSON object into a record with the system's reading rules:
// unknown members ignored, a member's name matched exactly or else regardless
// of ASCII letter case, every matching member applied in document order (so
// the last one wins), null counting as absent, and one member of the wrong
// type failing the whole reading (ok() turns false). Nothing throws.
class ObjectReader {
 public:
  explicit ObjectReader(const JSON& value);  // not an object: ok() is false

  ObjectReader& text(std::string_view name, std::string& out);
  ObjectReader& flag(std::string_view name, bool& out);
  // Accepts only an integer literal within range: 1.0, 1e3 and 2.7 fail.
  ObjectReader& integer(std::string_view name, std::int64_t& out);
  ObjectReader& integer(std::string_view name, int& out);
  ObjectReader& number(std::string_view name, double& out);
  ObjectReader& optionalNumber(std::string_view name, std::optional<double>& out);
  ObjectReader& texts(std::string_view name, std::vector<std::string>& out);
  ObjectReader& textMap(std::string_view name, std::map<std::string, std::string>& out);
  // The same map, told apart from an absent (or null) member: stays nullopt then.
  ObjectReader& optionalTextMap(std::string_view name,
                                std::optional<std::map<std::string, std::string>>& out);
  // A free-form object member; anything but an object (or null) fails.
  ObjectReader& object(std::string_view name, JSON& out);
  // Any JSON value but null.
  ObjectReader& any(std::string_view name, std::optional<JSON>& out);

  template <class R>
  ObjectReader& record(std::string_view name, R& out) {
    forEach(name, [&](const JSON& v) { return readJSON(v, out); });
    return *this;
  }
  // A record that stays absent (nullopt) unless the member holds a value.
  template <class R>
  ObjectReader& nullableRecord(std::string_view name, std::optional<R>& out) {
    forEach(name, [&](const JSON& v) {
      R item{};
      if (!readJSON(v, item)) return false;
      out = std::move(item);
      return true;
    });
    return *this;
  }
  template <class R>
  ObjectReader& records(std::string_view name, std::vector<R>& out) {
    forEach(name, [&](const JSON& v) { return readJSONList(v, out); });
    return *this;
  }
  template <class R>
  ObjectReader& recordMap(std::string_view name, std::map<std::string, R>& out) {
    forEach(name, [&](const JSON& v) {
      if (!v.is_object()) return false;
      for (auto it = v.begin(); it != v.end(); ++it) {
        R item{};
        if (!it.value().is_null() && !readJSON(it.value(), item)) return false;
        out[it.key()] = std::move(item);
      }
      return true;
    });
    return *this;
  }

  bool ok() const { return ok_; }

 private:
  template <class F>
  void forEach(std::string_view name, F&& apply) {
    if (!ok_) return;
    for (auto it = object_->begin(); it != object_->end(); ++it) {
      if (it.value().is_null() || !namesMatch(it.key(), name)) continue;
      if (!apply(it.value())) {
        ok_ = false;
        return;
      }
    }
  }
  static bool namesMatch(std::string_view member, std::string_view name);

  const JSON* object_;
  bool ok_;
};

// Parses a text and reads it into a record; the error names what failed.
template <class R>
Result<R> decodeJSONText(std::string_view text) {
  auto parsed = parseJSON(text);
  if (!parsed) return parsed.error();
  R record{};
  if (!readJSON(*parsed, record)) return Error("json: reply does not have the expected shape");
  return record;
}

}  // namespace orvanta
