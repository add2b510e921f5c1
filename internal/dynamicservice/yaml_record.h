// Records with jsonFields() read from a YAML document, by the same member
// lists that drive their JSON. Names match exactly. A null leaves a member
// as it is; a text member takes any scalar's source text (12 reads as "12");
// a boolean member takes only true or false; an integer member only an
// integer in range; a number member an integer or a floating scalar. The
// first member of the wrong type stops the reading with a failure that
// names its line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dynamicservice/yaml_value.h"
#include "internal/support/json_record.h"

namespace orvanta::dynamicservice {

class YamlRecordReader {
 public:
  YamlRecordReader(const YamlDocument& doc, std::string& failure) : doc_(doc), failure_(failure) {}

  bool failed() const { return !failure_.empty(); }

  // A mapping node (or null) read into a record.
  template <jsonListedRecord R>
  void record(YamlIndex index, R& out) {
    if (isYamlNull(doc_, index)) return;
    if (!expect(index, YamlKind::mapping, "a mapping")) return;
    std::apply([&](const auto&... f) { (member(index, f.name, out.*(f.member)), ...); },
               R::jsonFields());
  }

  void text(YamlIndex index, std::string& out);
  void flag(YamlIndex index, bool& out);
  void integer(YamlIndex index, std::int64_t& out);
  void number(YamlIndex index, double& out);
  void optionalNumber(YamlIndex index, std::optional<double>& out);
  void texts(YamlIndex index, std::vector<std::string>& out);
  void object(YamlIndex index, JSON& out);
  void any(YamlIndex index, std::optional<JSON>& out);

  template <class R>
  void records(YamlIndex index, std::vector<R>& out) {
    if (isYamlNull(doc_, index) || !expect(index, YamlKind::sequence, "a list")) return;
    const auto items = doc_.children(doc_.node(index));
    std::vector<R> read(items.size());
    for (std::size_t i = 0; i < items.size() && !failed(); ++i) value(items[i], read[i]);
    if (!failed()) out = std::move(read);
  }

  template <class R>
  void recordMap(YamlIndex index, std::map<std::string, R>& out) {
    if (isYamlNull(doc_, index) || !expect(index, YamlKind::mapping, "a mapping")) return;
    const auto items = doc_.children(doc_.node(index));
    for (std::size_t i = 0; i + 1 < items.size() && !failed(); i += 2) {
      R item{};
      value(items[i + 1], item);
      out[std::string(doc_.text(doc_.node(items[i])))] = std::move(item);
    }
  }

 private:
  template <class M>
  void member(YamlIndex mapping, std::string_view name, M& out) {
    if (failed()) return;
    const auto items = doc_.children(doc_.node(mapping));
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
      if (doc_.text(doc_.node(items[i])) == name) {
        value(items[i + 1], out);
        return;  // keys are unique
      }
    }
  }

  template <class M>
  void value(YamlIndex index, M& out) {
    if constexpr (std::is_same_v<M, std::string>) {
      text(index, out);
    } else if constexpr (std::is_same_v<M, bool>) {
      flag(index, out);
    } else if constexpr (std::is_same_v<M, std::int64_t>) {
      integer(index, out);
    } else if constexpr (std::is_same_v<M, double>) {
      number(index, out);
    } else if constexpr (std::is_same_v<M, std::optional<double>>) {
      optionalNumber(index, out);
    } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
      texts(index, out);
    } else if constexpr (std::is_same_v<M, JSON>) {
      object(index, out);
    } else if constexpr (std::is_same_v<M, std::optional<JSON>>) {
      any(index, out);
    } else if constexpr (jsonrecord::isOptional<M>::value) {
      if (isYamlNull(doc_, index)) return;
      typename M::value_type item{};
      record(index, item);
      if (!failed()) out = std::move(item);
    } else if constexpr (jsonrecord::isVector<M>::value) {
      records(index, out);
    } else if constexpr (jsonrecord::isStringMap<M>::value) {
      recordMap(index, out);
    } else {
      record(index, out);
    }
  }

  bool expect(YamlIndex index, YamlKind kind, std::string_view what);
  void fail(YamlIndex index, std::string_view what);

  const YamlDocument& doc_;
  std::string& failure_;
};

// Reads the document's root into a record; an empty document or a null root
// leaves the record empty. The error text begins "yaml: line N: ".
template <jsonListedRecord R>
Result<R> decodeYamlRecord(std::string_view bytes) {
  auto doc = parseYamlDocument(bytes);
  if (!doc) return doc.error();
  R record{};
  if (doc->empty()) return record;
  std::string failure;
  YamlRecordReader reader(*doc, failure);
  reader.record(doc->root(), record);
  if (reader.failed()) return Error(failure);
  return record;
}

}  // namespace orvanta::dynamicservice
