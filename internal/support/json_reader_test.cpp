/*
 * Tests ObjectReader through records whose members are read in readJSON and decoded from text by
 * decodeJSONText. The cases cover every member kind, case-insensitive names with the last match
 * winning, null as absence, failure of the whole read on one wrong type, integer ranges, and
 * copying of deep free-form values.
 */
#include <gtest/gtest.h>

#include "internal/support/json.h"

namespace orvanta {
namespace {

struct Item {
  std::string id;
  std::int64_t count = 0;
};

// Item is read through its own readJSON, which Record's record, records and recordMap members rely
// on for their nested items.
bool readJSON(const JSON& value, Item& item) {
  return ObjectReader(value).text("id", item.id).integer("count", item.count).ok();
}

struct Record {
  std::string name;
  bool enabled = false;
  std::int64_t size = 0;
  int retries = 0;
  double ratio = 0;
  std::optional<double> cost;
  std::vector<std::string> tags;
  std::map<std::string, std::string> labels;
  JSON input;
  std::optional<JSON> data;
  Item item;
  std::vector<Item> items;
  std::map<std::string, Item> byName;
};

bool readJSON(const JSON& value, Record& r) {
  return ObjectReader(value)
      .text("name", r.name)
      .flag("enabled", r.enabled)
      .integer("size", r.size)
      .integer("retries", r.retries)
      .number("ratio", r.ratio)
      .optionalNumber("cost", r.cost)
      .texts("tags", r.tags)
      .textMap("labels", r.labels)
      .object("input", r.input)
      .any("data", r.data)
      .record("item", r.item)
      .records("items", r.items)
      .recordMap("by_name", r.byName)
      .ok();
}

Result<Record> decode(std::string_view text) { return decodeJSONText<Record>(text); }

TEST(ObjectReader, ReadsEveryKindOfMember) {
  // Members that are never read, like "unknown", are ignored, and the integer 2 serves a double. A
  // cost of 0 stays present. Null list elements become "" in tags and a default Item in items.
  auto r = decode(R"({"name":"n","enabled":true,"size":-9000000000,"retries":3,"ratio":2,
      "cost":0,"tags":["a",null,"b"],"labels":{"k":"v","e":null},"input":{"x":[1]},
      "data":false,"item":{"id":"i","count":2},"items":[{"id":"x"},null],"by_name":{"a":{"count":1},"b":null},"unknown":{}})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->name, "n");
  EXPECT_TRUE(r->enabled);
  EXPECT_EQ(r->size, -9000000000);
  EXPECT_EQ(r->retries, 3);
  EXPECT_EQ(r->ratio, 2);
  EXPECT_EQ(r->cost, std::optional(0.0));
  EXPECT_EQ(r->tags, (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(r->labels, (std::map<std::string, std::string>{{"k", "v"}, {"e", ""}}));
  EXPECT_EQ(r->input, (JSON{{"x", JSON::array({1})}}));
  EXPECT_EQ(r->data, std::optional(JSON(false)));
  EXPECT_EQ(r->item.id, "i");
  ASSERT_EQ(r->items.size(), 2u);
  EXPECT_EQ(r->items[0].id, "x");
  EXPECT_EQ(r->items[1].id, "");
  ASSERT_EQ(r->byName.size(), 2u);
  EXPECT_EQ(r->byName["a"].count, 1);
}

TEST(ObjectReader, MatchesNamesRegardlessOfCaseAndLetsTheLastOneWin) {
  struct Case {
    const char* text;
    const char* name;
  };
  // Only names that differ in ASCII case match, so "nam" and "names" leave name empty. A later
  // null does not erase an earlier value, and an escaped key is decoded before matching.
  const Case cases[] = {
      {R"({"NAME":"a"})", "a"},
      {R"({"name":"a","Name":"b"})", "b"},
      {R"({"Name":"b","name":"a"})", "a"},
      {R"({"name":"x","Name":"y","name":"z"})", "z"},
      {R"({"name":"a","NAME":null})", "a"},
      {R"({"n\u0061me":"e"})", "e"},
      {R"({"nam":"a","names":"b"})", ""},
  };
  for (const auto& c : cases) {
    auto r = decode(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->name, c.name) << c.text;
  }
  // Two map members merge key by key, and the later one wins on "b".
  auto merged = decode(R"({"labels":{"a":"1","b":"2"},"LABELS":{"b":"3"}})");
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->labels, (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}));
}

TEST(ObjectReader, NullCountsAsAbsent) {
  // Null members leave targets at their defaults: the optional stays empty and the JSON member
  // stays null.
  auto r = decode(R"({"name":null,"cost":null,"tags":null,"input":null,"data":null,"item":null})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "");
  EXPECT_FALSE(r->cost.has_value());
  EXPECT_TRUE(r->tags.empty());
  EXPECT_TRUE(r->input.is_null());
  EXPECT_FALSE(r->data.has_value());
}

TEST(ObjectReader, OneMemberOfTheWrongTypeFailsTheWholeRead) {
  // Integer members refuse any literal with a fraction or an exponent, even 1.0, and any value
  // beyond the target's range. A wrong type fails the read even after an earlier good member of
  // the same name, and every such failure gives the same message.
  const char* cases[] = {
      R"({"name":1})",
      R"({"enabled":"true"})",
      R"({"size":"1"})",
      R"({"size":1.0})",
      R"({"size":1e3})",
      R"({"size":2.7})",
      R"({"size":9223372036854775808})",
      R"({"retries":2147483648})",
      R"({"ratio":"1"})",
      R"({"cost":true})",
      R"({"tags":"a"})",
      R"({"tags":["a",1]})",
      R"({"labels":{"k":1}})",
      R"({"labels":[]})",
      R"({"input":[]})",
      R"({"input":"x"})",
      R"({"item":[]})",
      R"({"items":[{"count":"x"}]})",
      R"({"items":{}})",
      R"({"by_name":{"a":{"count":1.5}}})",
      R"({"name":"ok","NAME":2})",
  };
  for (const char* text : cases) {
    auto r = decode(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message(), "json: reply does not have the expected shape") << text;
  }
}

TEST(ObjectReader, IntegersAcceptOnlyIntegerLiteralsInRange) {
  struct Case {
    const char* text;
    std::int64_t size;
  };
  // "-0" counts as the integer 0, and both ends of the 64-bit range read exactly.
  const Case cases[] = {
      {R"({"size":0})", 0},
      {R"({"size":-0})", 0},
      {R"({"size":9223372036854775807})", 9223372036854775807},
      {R"({"size":-9223372036854775808})", INT64_MIN},
  };
  for (const auto& c : cases) {
    auto r = decode(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->size, c.size) << c.text;
  }
}

TEST(ObjectReader, NonObjectsAndParseErrorsFail) {
  // A reader over a non-object fails from the start. decode passes the parser's own message
  // through for malformed text.
  EXPECT_FALSE(ObjectReader(JSON::array()).ok());
  EXPECT_FALSE(ObjectReader(JSON()).ok());
  EXPECT_FALSE(decode("[]").ok());
  auto bad = decode("{");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "unexpected end of JSON input");
}

TEST(ObjectReader, DeepFreeFormValuesAreCopiedWithoutRecursion) {
  // With the enclosing object, the data list reaches 10000 levels, and input's 9998 lists inside
  // its object also reach 10000, the deepest the parser allows. Copying them must not recurse that
  // deep, and the written text must match.
  const std::size_t depth = 9999;
  auto r = decode(R"({"data":)" + std::string(depth, '[') + std::string(depth, ']') +
                  R"(,"input":{"a":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
                  "}}");
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r->data.has_value());
  JSONWriter w;
  w.beginArray().value(*r->data).value(r->input).endArray();
  auto out = w.finish();
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(*out, "[" + std::string(depth, '[') + std::string(depth, ']') + ",{\"a\":" +
                      std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}]");
}

TEST(CopyJSON, CopiesEveryKindOfValue) {
  // The object keeps insertion order, so the copy must keep "b" before "a".
  const JSON value = {{"b", {1, "x", nullptr, true, 2.5}}, {"a", {{"k", JSON::object()}}}};
  const JSON copy = copyJSON(value);
  EXPECT_EQ(copy, value);
  EXPECT_EQ(copy.begin().key(), "b");  // member order kept
  EXPECT_EQ(copyJSON(JSON("s")), JSON("s"));
}

}  // namespace
}  // namespace orvanta
