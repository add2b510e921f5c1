/*
 * Tests the record mapping. Types list their members in jsonFields as field or omitEmpty entries.
 * decodeJSONText and readJSON fill a struct from JSON, and encodeJSON writes it back. The cases
 * pin down how each member kind is read, the order and omission rules for writing, rejection of
 * mistyped input, null read as absent, and how an optional text map tells absence from emptiness.
 */
#include "internal/support/json_record.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// Smallest nested record, used on its own, as an optional, in a vector and as map values.
struct inner {
  std::string id;
  static constexpr auto jsonFields() { return std::tuple{field("id", &inner::id)}; }
};

struct sample {
  std::string name;
  bool ready = false;
  std::int64_t count = 0;
  double price = 0;
  std::optional<double> limit;
  std::vector<std::string> tags;
  std::map<std::string, std::string> labels;
  JSON meta;
  std::optional<JSON> input;
  inner first;
  std::optional<inner> second;
  std::vector<inner> items;
  std::map<std::string, inner> byName;
  std::string note;

  // field members are always written. omitEmpty members are left out when empty, which sample{}
  // shows for limit, meta, input, second, by_name and note.
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &sample::name),          field("ready", &sample::ready),
                      field("count", &sample::count),        field("price", &sample::price),
                      omitEmpty("limit", &sample::limit),    field("tags", &sample::tags),
                      field("labels", &sample::labels),      omitEmpty("meta", &sample::meta),
                      omitEmpty("input", &sample::input),    field("first", &sample::first),
                      omitEmpty("second", &sample::second),  field("items", &sample::items),
                      omitEmpty("by_name", &sample::byName), omitEmpty("note", &sample::note)};
  }
};

// The input spells NAME in capitals and carries an unknown key, extra. It also has a null inside
// tags and inside items. The expected output shows NAME matched to name and extra dropped. Each
// null is read as an empty string or a default inner, and map and object keys are written sorted.
TEST(JSONRecord, ReadsEveryKindAndWritesInDeclaredOrder) {
  const char* text =
      R"({"NAME":"a","ready":true,"count":3,"price":1.5,"limit":2,"tags":["x",null],)"
      R"("labels":{"b":"2","a":"1"},"meta":{"z":1,"y":[true]},"input":[1],"first":{"id":"f"},)"
      R"("second":{"id":"s"},"items":[{"id":"i"},null],"by_name":{"k":{"id":"m"}},"extra":9})";
  auto record = decodeJSONText<sample>(text);
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->name, "a");
  EXPECT_EQ(record->tags, (std::vector<std::string>{"x", ""}));
  ASSERT_TRUE(record->second);
  EXPECT_EQ(record->items.size(), 2u);
  EXPECT_EQ(*encodeJSON(*record),
            R"({"name":"a","ready":true,"count":3,"price":1.5,"limit":2,"tags":["x",""],)"
            R"("labels":{"a":"1","b":"2"},"meta":{"y":[true],"z":1},"input":[1],)"
            R"("first":{"id":"f"},"second":{"id":"s"},"items":[{"id":"i"},{"id":""}],)"
            R"("by_name":{"k":{"id":"m"}}})");
}

TEST(JSONRecord, EmptyRecordKeepsAlwaysMembersAndNestedRecords) {
  EXPECT_EQ(*encodeJSON(sample{}),
            R"({"name":"","ready":false,"count":0,"price":0,"tags":[],"labels":{},)"
            R"("first":{"id":""},"items":[]})");
}

// Each text is valid JSON with one mismatch: a fraction for an integer, a number for text, an
// array for meta, text for a record, an object for a vector, a number inside a nested record, and
// an array at the top level.
TEST(JSONRecord, OneMemberOfTheWrongTypeRejectsTheRecord) {
  for (const char* text :
       {R"({"count":1.5})", R"({"name":1})", R"({"meta":[]})", R"({"first":"x"})",
        R"({"items":{}})", R"({"second":{"id":2}})", R"([])"}) {
    sample record;
    auto parsed = parseJSON(text);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(readJSON(*parsed, record)) << text;
  }
}

TEST(JSONRecord, NullCountsAsAbsent) {
  auto record = decodeJSONText<sample>(R"({"name":null,"second":null,"count":null})");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "");
  EXPECT_FALSE(record->second);
}

struct withFiles {
  std::optional<std::map<std::string, std::string>> files;
  static constexpr auto jsonFields() { return std::tuple{field("files", &withFiles::files)}; }
};

// files uses field, not omitEmpty, so an absent or null map is written as null while an empty
// object stays {}. A non-object value, or an entry that is not text, fails the decode.
TEST(JSONRecord, OptionalTextMapTellsAbsentFromEmpty) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", R"({"files":null})"},
      {R"({"files":null})", R"({"files":null})"},
      {R"({"files":{}})", R"({"files":{}})"},
      {R"({"files":{"b":"2","a":"1"}})", R"({"files":{"a":"1","b":"2"}})"},
  };
  for (const auto& [text, written] : cases) {
    auto record = decodeJSONText<withFiles>(text);
    ASSERT_TRUE(record) << text;
    EXPECT_EQ(*encodeJSON(*record), written) << text;
  }
  for (const char* text : {R"({"files":[]})", R"({"files":{"a":1}})", R"({"files":"x"})"}) {
    EXPECT_FALSE(decodeJSONText<withFiles>(text)) << text;
  }
}

}  // namespace
}  // namespace orvanta
