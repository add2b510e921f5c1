// Records with jsonFields() read from YAML events, by the same member lists
// that drive their JSON. Names match exactly. A null leaves a member as it
// is; a text member takes any scalar's source text (12 reads as "12"); a
// boolean member takes only true or false; an integer member only an
// integer in range; a number member an integer or a floating scalar.
//
// The events come in the text's order, but a reading names the member of
// the wrong type that comes first in the record's order (the members of a
// record in their listed order, list items and map entries in turn), and a
// fault of the text anywhere comes before all of them: each wrong member is
// kept with its place in that order until the text has been read to its end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dynamicservice/yaml_value.h"
#include "internal/support/json_record.h"

namespace orvanta::dynamicservice {

class YAMLRecordReader {
 public:
  explicit YAMLRecordReader(YAMLEventReader& events) : events_(events) {}

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // A mapping (or null) that starts with `first`, read into a record.
  template <jsonListedRecord R>
  void record(const YAMLEvent& first, R& out) {
    if (isYAMLNull(first) || !expect(first, YAMLEventKind::mapping, "a mapping")) return;
    constexpr const auto& names = jsonrecord::fieldNames<R>;
    for (;;) {
      const YAMLEvent& key = events_.next();
      if (!isItem(key)) return;
      std::size_t index = names.size();
      if (key.kind == YAMLEventKind::scalar) {
        index = static_cast<std::size_t>(std::find(names.begin(), names.end(), key.text) -
                                         names.begin());
      } else {
        skipYAMLValue(events_, key);  // refused when the mapping ends
      }
      const YAMLEvent& item = events_.next();
      if (!isItem(item)) return;
      if (index == names.size()) {
        skipYAMLValue(events_, item);
        continue;
      }
      jsonrecord::withField(out, index, [&](auto& member) {
        valueAt(static_cast<std::uint32_t>(index), item, member);
      });
    }
  }

  void text(const YAMLEvent& event, std::string& out);
  void texts(const YAMLEvent& event, std::vector<std::string>& out);
  void object(const YAMLEvent& event, JSON& out);
  void any(const YAMLEvent& event, std::optional<JSON>& out);

  template <class R>
  void records(const YAMLEvent& first, std::vector<R>& out) {
    list(first, out, "a list", [&](const YAMLEvent& item, R& slot) { value(item, slot); });
  }

  template <class R>
  void recordMap(const YAMLEvent& first, std::map<std::string, R>& out) {
    if (isYAMLNull(first) || !expect(first, YAMLEventKind::mapping, "a mapping")) return;
    for (std::uint32_t i = 0;; ++i) {
      const YAMLEvent& key = events_.next();
      if (!isItem(key)) return;
      std::string name(key.text);
      if (key.kind != YAMLEventKind::scalar) skipYAMLValue(events_, key);
      const YAMLEvent& item = events_.next();
      if (!isItem(item)) return;
      R read{};
      valueAt(i, item, read);
      out[std::move(name)] = std::move(read);
    }
  }

 private:
  // A value read at its place in the record's order.
  template <class M>
  void valueAt(std::uint32_t place, const YAMLEvent& event, M& out) {
    at_.push_back(place);
    value(event, out);
    at_.pop_back();
  }

  template <class M>
  void value(const YAMLEvent& event, M& out) {
    if constexpr (std::is_same_v<M, std::string>) {
      text(event, out);
    } else if constexpr (std::is_same_v<M, bool>) {
      scalar(event, out, yamlBoolean, "a boolean");
    } else if constexpr (std::is_same_v<M, std::int64_t>) {
      scalar(event, out, yamlInteger, "a 64-bit integer");
    } else if constexpr (std::is_same_v<M, double> || std::is_same_v<M, std::optional<double>>) {
      scalar(event, out, yamlNumber, "a number");
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
      texts(event, out);
    } else if constexpr (std::is_same_v<M, JSON>) {
      object(event, out);
    } else if constexpr (std::is_same_v<M, std::optional<JSON>>) {
      any(event, out);
    } else if constexpr (jsonrecord::isItemFeed<M>::value) {
      feed(event, out);
    } else if constexpr (jsonrecord::isOptional<M>::value) {
      if (isYAMLNull(event)) return;
      typename M::value_type item{};
      record(event, item);
      out = std::move(item);
    } else if constexpr (jsonrecord::isVector<M>::value) {
      records(event, out);
    } else if constexpr (jsonrecord::isStringMap<M>::value) {
      recordMap(event, out);
    } else {
      record(event, out);
    }
  }

  // A boolean or numeric member: the value `read` finds in the scalar, which
  // anything else (another scalar, a sequence, a mapping) fails as `what`;
  // null leaves the member as it is.
  template <class M, class Read>
  void scalar(const YAMLEvent& event, M& out, Read read, std::string_view what) {
    if (isYAMLNull(event)) return;
    if (auto value = read(event)) {
      out = *value;
      return;
    }
    fail(event, what);
    skipYAMLValue(events_, event);
  }

  // A sequence (or null) read item by item, each in its place in turn.
  template <class T, class ReadItem>
  void list(const YAMLEvent& first, std::vector<T>& out, std::string_view what, ReadItem&& read) {
    if (isYAMLNull(first) || !expect(first, YAMLEventKind::sequence, what)) return;
    out.clear();
    for (std::uint32_t i = 0;; ++i) {
      const YAMLEvent& item = events_.next();
      if (!isItem(item)) return;
      at_.push_back(i);
      read(item, out.emplace_back());
      at_.pop_back();
    }
  }

  // A sequence (or null) whose items are handed on one by one, each read
  // in its place in turn.
  template <class T>
  void feed(const YAMLEvent& first, ItemFeed<T>& out) {
    if (isYAMLNull(first) || !expect(first, YAMLEventKind::sequence, "a list")) return;
    for (std::uint32_t i = 0;; ++i) {
      const YAMLEvent& item = events_.next();
      if (!isItem(item)) return;
      T read{};
      valueAt(i, item, read);
      out.take(i, std::move(read));
    }
  }

  // False at the end of a container (or of the events).
  static bool isItem(const YAMLEvent& event) {
    return event.kind != YAMLEventKind::end && event.kind != YAMLEventKind::done;
  }

  // True when the value is of that kind; otherwise it is passed over and
  // counted as wrong.
  bool expect(const YAMLEvent& event, YAMLEventKind kind, std::string_view what);
  void fail(const YAMLEvent& event, std::string_view what);

  YAMLEventReader& events_;
  std::vector<std::uint32_t> at_;  // where the reading is, in the record's order
  std::vector<std::uint32_t> failedAt_;
  std::string failure_;
};

// Reads the first document's root into a record, which starts as `blank`;
// an empty document or a null root leaves it so. The error text begins
// "yaml: line N".
template <jsonListedRecord R>
Result<R> decodeYAMLRecord(std::string_view bytes, const R& blank = R{}) {
  YAMLEventReader events(bytes);
  R record = blank;
  YAMLRecordReader reader(events);
  const YAMLEvent& first = events.next();
  if (first.kind != YAMLEventKind::done) reader.record(first, record);
  ORV_TRY(events.finish());
  if (reader.failed()) return Error(reader.failure());
  return record;
}

}  // namespace orvanta::dynamicservice
