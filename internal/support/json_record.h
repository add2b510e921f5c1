// Records whose JSON members are listed once. A record declares its members
// in one static function, and that one list drives both the strict reading
// of ObjectReader and the writing of JSONWriter:
//
//   struct cliCreditTopup {
//     std::string id;
//     double amount_credits = 0;
//     std::string error;
//     static constexpr auto jsonFields() {
//       return std::tuple{field("id", &cliCreditTopup::id),
//                         field("amount_credits", &cliCreditTopup::amount_credits),
//                         omitEmpty("error", &cliCreditTopup::error)};
//     }
//   };
//
// Member kinds follow the member's C++ type: texts, booleans, integers
// (int, std::int64_t: integer literals only), numbers (double), optional
// numbers, lists and maps of texts (a map also optional: absent and {} told
// apart), free-form objects (JSON), any value
// (std::optional<JSON>), nested records, optional records, and lists and
// maps of records. A nested type takes part when it has jsonFields() or its
// own readJSON/writeJSON pair. A list of records may also be read as an
// ItemFeed, which hands each item on instead of keeping it (read only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/support/json.h"

namespace orvanta {

enum class jsonPresence {
  always,     // written even when empty
  omitEmpty,  // left out when empty (empty text, false, empty list or map, absent value)
};

template <class R, class M>
struct jsonField {
  std::string_view name;
  M R::*member;
  jsonPresence presence;
};

template <class R, class M>
constexpr jsonField<R, M> field(std::string_view name, M R::*member) {
  return {name, member, jsonPresence::always};
}

template <class R, class M>
constexpr jsonField<R, M> omitEmpty(std::string_view name, M R::*member) {
  return {name, member, jsonPresence::omitEmpty};
}

// A list member read item by item and handed on as each is read, never
// kept: for a document too large to hold whole, whose items are looked at
// once. The readers call `take(index, item)` in the list's order; a reader
// that reads the list again (a later member of the same name, a second
// reading of the text) starts over at index 0, so the taker forgets every
// item from that index on.
template <class T>
struct ItemFeed {
  using value_type = T;
  std::function<void(std::size_t index, T&& item)> take;
};

// Reads a JSON list into a feed; a null element is handed on as a zero item.
template <class T>
bool readJSON(const JSON& value, ItemFeed<T>& feed) {
  if (!value.is_array()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    T item{};
    if (!value[i].is_null() && !readJSON(value[i], item)) return false;
    feed.take(i, std::move(item));
  }
  return true;
}

namespace jsonrecord {

// A listed record's members by their place in the list, for readers that
// meet members by name in a text's order.
template <class R>
inline constexpr auto fieldList = R::jsonFields();

template <class R>
inline constexpr std::size_t fieldCount = std::tuple_size_v<decltype(fieldList<R>)>;

template <class R, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> fieldNamesOf(std::index_sequence<I...>) {
  return {std::get<I>(fieldList<R>).name...};
}

// The names in their listed order.
template <class R>
inline constexpr auto fieldNames = fieldNamesOf<R>(std::make_index_sequence<fieldCount<R>>{});

template <class R, class Use, std::size_t... I>
void withFieldOf(R& record, std::size_t index, Use& use, std::index_sequence<I...>) {
  ((index == I ? use(record.*(std::get<I>(fieldList<R>).member)) : void()), ...);
}

// Calls `use` with the record's member at that place in the list.
template <class R, class Use>
void withField(R& record, std::size_t index, Use&& use) {
  withFieldOf(record, index, use, std::make_index_sequence<fieldCount<R>>{});
}

template <class T>
struct isOptional : std::false_type {};
template <class T>
struct isOptional<std::optional<T>> : std::true_type {};
template <class T>
struct isVector : std::false_type {};
template <class T>
struct isVector<std::vector<T>> : std::true_type {};
template <class T>
struct isStringMap : std::false_type {};
template <class T>
struct isStringMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct isItemFeed : std::false_type {};
template <class T>
struct isItemFeed<ItemFeed<T>> : std::true_type {};

template <class M>
void read(ObjectReader& r, std::string_view name, M& out) {
  if constexpr (std::is_same_v<M, std::string>) {
    r.text(name, out);
  } else if constexpr (std::is_same_v<M, bool>) {
    r.flag(name, out);
  } else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, int>) {
    r.integer(name, out);
  } else if constexpr (std::is_same_v<M, double>) {
    r.number(name, out);
  } else if constexpr (std::is_same_v<M, std::optional<double>>) {
    r.optionalNumber(name, out);
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    r.texts(name, out);
  } else if constexpr (std::is_same_v<M, std::map<std::string, std::string>>) {
    r.textMap(name, out);
  } else if constexpr (std::is_same_v<M, std::optional<std::map<std::string, std::string>>>) {
    r.optionalTextMap(name, out);
  } else if constexpr (std::is_same_v<M, JSON>) {
    r.object(name, out);
  } else if constexpr (std::is_same_v<M, std::optional<JSON>>) {
    r.any(name, out);
  } else if constexpr (isOptional<M>::value) {
    r.nullableRecord(name, out);
  } else if constexpr (isVector<M>::value) {
    r.records(name, out);
  } else if constexpr (isStringMap<M>::value) {
    r.recordMap(name, out);
  } else {
    r.record(name, out);
  }
}

template <class M>
bool isEmpty(const M& value) {
  if constexpr (std::is_same_v<M, std::string> || isVector<M>::value || isStringMap<M>::value) {
    return value.empty();
  } else if constexpr (std::is_same_v<M, bool>) {
    return !value;
  } else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, int> ||
                       std::is_same_v<M, double>) {
    return value == 0;
  } else if constexpr (std::is_same_v<M, JSON>) {
    return value.is_null() || (value.is_object() && value.empty());
  } else if constexpr (isOptional<M>::value) {
    return !value.has_value();
  } else {
    return false;  // a nested record is written even when empty
  }
}

template <class M>
void writeValue(JSONWriter& w, const M& value) {
  if constexpr (std::is_same_v<M, std::string>) {
    w.string(value);
  } else if constexpr (std::is_same_v<M, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, int>) {
    w.integer(value);
  } else if constexpr (std::is_same_v<M, double>) {
    w.number(value);
  } else if constexpr (std::is_same_v<M, JSON>) {
    w.value(value);
  } else if constexpr (isOptional<M>::value) {
    if (value) {
      writeValue(w, *value);
    } else {
      w.null();
    }
  } else if constexpr (isVector<M>::value) {
    w.beginArray();
    for (const auto& item : value) writeValue(w, item);
    w.endArray();
  } else if constexpr (isStringMap<M>::value) {
    w.beginObject();  // std::map iterates in byte order of its keys
    for (const auto& [key, item] : value) {
      w.key(key);
      writeValue(w, item);
    }
    w.endObject();
  } else {
    writeJSON(w, value);
  }
}

}  // namespace jsonrecord

// Any value a record member may hold (a list of records, say), written as a
// member of that type would be.
template <class M>
void writeJSONValue(JSONWriter& w, const M& value) {
  jsonrecord::writeValue(w, value);
}

template <jsonListedRecord R>
bool readJSON(const JSON& value, R& record) {
  ObjectReader reader(value);
  std::apply([&](const auto&... f) { (jsonrecord::read(reader, f.name, record.*(f.member)), ...); },
             R::jsonFields());
  return reader.ok();
}

template <jsonListedRecord R>
void writeJSON(JSONWriter& w, const R& record) {
  w.beginObject();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fieldDef) {
          const auto& value = record.*(fieldDef.member);
          if (fieldDef.presence == jsonPresence::omitEmpty && jsonrecord::isEmpty(value)) return;
          w.key(fieldDef.name);
          jsonrecord::writeValue(w, value);
        };
        (one(f), ...);
      },
      R::jsonFields());
  w.endObject();
}

}  // namespace orvanta
