/*
 * Fixes the writer's exact output. It covers the number layout at its boundaries, quoting and
 * UTF-8 repair, golden compact and indented output, the omit-empty rules, free-form values with
 * sorted keys written as doubles, deep nesting, raw replay, the failures finish reports, and
 * encodeJSON driving a record's writeJSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/support/json.h"
#include "internal/support/json_key_map.h"

namespace orvanta {
namespace {

TEST(JSONNumberText, ShortestFormPlainOrExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // The pairs sit on the layout boundaries: 0.000001 is plain but 1e-7 is not, and 1e20 is plain
  // but 1e21 is not. 12345678901234567890 keeps 17 significant digits, then zeros. 5e-324 and the
  // largest double check the extremes.
  const Case cases[] = {
      {10, "10"},
      {1.0, "1"},
      {0, "0"},
      {-0.0, "-0"},
      {-0.5, "-0.5"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-10, "1e-10"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {-1.5e21, "-1.5e+21"},
      {12345678901234567890.0, "12345678901234567000"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonNumberText(c.value), std::optional<std::string>(c.text)) << c.text;
  }
  EXPECT_FALSE(jsonNumberText(std::nan("")));
  EXPECT_FALSE(jsonNumberText(std::numeric_limits<double>::infinity()));
}

TEST(JSONQuote, EscapesLikeTheOutputRules) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\b\f\x01\x1f", 4), R"("\u0008\u000c\u0001\u001f")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD stays as it is
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},            // cut sequence: one per byte
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong
  };
  for (const auto& c : cases) EXPECT_EQ(jsonQuote(c.text), c.quoted) << c.quoted;
}

// On failure this records a non-fatal failure with the message and returns "", so the golden
// comparison fails too.
std::string finished(JSONWriter& w) {
  auto out = w.finish();
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().message());
  return out.ok() ? *out : "";
}

// Covers every member kind, empty containers, and an object inside an array inside an object. The
// same call sequence is fed to both styles.
void writeSample(JSONWriter& w) {
  w.beginObject();
  w.member("name", "x<y");
  w.memberInteger("count", -3);
  w.memberNumber("ratio", 0.25);
  w.member("on", true);
  w.key("none").null();
  w.member("tags", std::vector<std::string>{"a", "b"});
  w.member("empty_list", std::vector<std::string>{});
  w.key("empty_object").beginObject().endObject();
  w.key("nested").beginObject().member("inner", "v").key("list").beginArray();
  w.beginObject().member("k", "1").endObject().endArray().endObject();
  w.endObject();
}

TEST(JSONWriter, CompactAndIndentedGoldens) {
  JSONWriter compact;
  writeSample(compact);
  EXPECT_EQ(finished(compact),
            R"({"name":"x\u003cy","count":-3,"ratio":0.25,"on":true,"none":null,)"
            R"("tags":["a","b"],"empty_list":[],"empty_object":{},)"
            R"("nested":{"inner":"v","list":[{"k":"1"}]}})");

  JSONWriter indented(JSONWriter::Style::indented);
  writeSample(indented);
  EXPECT_EQ(finished(indented), R"({
  "name": "x\u003cy",
  "count": -3,
  "ratio": 0.25,
  "on": true,
  "none": null,
  "tags": [
    "a",
    "b"
  ],
  "empty_list": [],
  "empty_object": {},
  "nested": {
    "inner": "v",
    "list": [
      {
        "k": "1"
      }
    ]
  }
})");
}

// Each pair puts an omitted value next to a kept one. "n1" shows that a present 0 is written, and
// "o1" shows that an empty object is dropped.
TEST(JSONWriter, OmitEmptyMembers) {
  JSONWriter w;
  w.beginObject();
  w.memberOmitEmpty("t0", "").memberOmitEmpty("t1", "x");
  w.memberOmitEmpty("f0", false).memberOmitEmpty("f1", true);
  w.memberOmitEmpty("l0", std::vector<std::string>{})
      .memberOmitEmpty("l1", std::vector<std::string>{"a"});
  w.memberOmitEmpty("n0", std::optional<double>()).memberOmitEmpty("n1", std::optional(0.0));
  w.memberOmitEmpty("o0", JSON()).memberOmitEmpty("o1", JSON::object());
  w.memberOmitEmpty("o2", JSON{{"k", 1}});
  w.endObject();
  EXPECT_EQ(finished(w), R"({"t1":"x","f1":true,"l1":["a"],"n1":0,"o2":{"k":1}})");
}

// Keys are inserted out of order and come out in byte order, with "é" (lead byte 0xC3) last. The
// large unsigned value is printed through double.
TEST(JSONWriter, FreeFormValuesSortKeysAndWriteDoubles) {
  JSON value = JSON::object();
  value["b"] = JSON{{"z", 1}, {"B", true}, {"a", nullptr}};
  value["B"] = 12345678901234567890ULL;
  value["a"] = JSON::array({1.5e21, -7, "s&", JSON::object(), JSON::array()});
  value["\xc3\xa9"] = 1;
  value["A"] = 0.000001;
  JSONWriter w;
  w.value(value);
  EXPECT_EQ(finished(w),
            R"({"A":0.000001,"B":12345678901234567000,"a":[1.5e+21,-7,"s\u0026",{},[]],)"
            R"("b":{"B":true,"a":null,"z":1},"é":1})");

  JSONWriter indented(JSONWriter::Style::indented);
  indented.value(JSON{{"k", JSON::array({1})}, {"e", JSON::object()}});
  // The indented style sorts "e" before "k" and keeps the empty object on one line.
  EXPECT_EQ(finished(indented), "{\n  \"e\": {},\n  \"k\": [\n    1\n  ]\n}");
}

// 10000 levels must pass through both parseJSON and the writer's loop, and come back as the same
// text.
TEST(JSONWriter, FreeFormValueNestedDeeplyNeedsNoRecursion) {
  auto parsed = parseJSON(std::string(10000, '[') + std::string(10000, ']'));
  ASSERT_TRUE(parsed.ok());
  JSONWriter w;
  w.value(*parsed);
  EXPECT_EQ(finished(w), std::string(10000, '[') + std::string(10000, ']'));
}

TEST(JSONWriter, RawKeepsOrderDuplicatesAndNumberTextButReescapesStrings) {
  const std::string text =
      R"( {"b": 1.50, "a" : [ 1e2, {} ,[]], "b":"\u0041<\/", "n":null, "\u00e9":"\ud800"} )";
  JSONWriter compact;
  compact.beginArray().raw(text).raw("true").endArray();
  EXPECT_EQ(finished(compact),
            "[{\"b\":1.50,\"a\":[1e2,{},[]],\"b\":\"A\\u003c/"
            "\",\"n\":null,\"\xc3\xa9\":\"\xef\xbf\xbd\"},true]");

  JSONWriter indented(JSONWriter::Style::indented);
  // Raw text takes its indentation from the writer's current depth, not from the source.
  indented.beginObject().key("data").raw(R"({"k":[1,{"x":{}}]})").endObject();
  EXPECT_EQ(finished(indented), R"({
  "data": {
    "k": [
      1,
      {
        "x": {}
      }
    ]
  }
})");
}

TEST(JSONWriter, FinishFailsOnBadValuesAndUnbalancedCalls) {
  struct Case {
    const char* name;
    void (*write)(JSONWriter&);
    const char* error;
  };
  // A null error only asserts failure. "key without value" is caught by finish, "value without
  // key" by beforeValue, and "extra end" by endArray on an empty stack.
  const Case cases[] = {
      {"nan", [](JSONWriter& w) { w.beginArray().number(std::nan("")).endArray(); },
       "json: unsupported value: NaN"},
      {"inf", [](JSONWriter& w) { w.number(-std::numeric_limits<double>::infinity()); },
       "json: unsupported value: -Inf"},
      {"nan in free form",
       [](JSONWriter& w) {
         w.value(JSON{{"x", std::numeric_limits<double>::quiet_NaN()}});
       },
       "json: unsupported value: NaN"},
      {"map with keys that are not texts",
       [](JSONWriter& w) {
         w.value(JSON{{"x", JSON::array({nonTextKeyMap()})}});
       },
       "json: unsupported value: a map whose keys are not all texts"},
      {"invalid raw", [](JSONWriter& w) { w.raw("[1,]"); },
       "json: invalid raw value: invalid character ']' looking for beginning of value"},
      {"open object", [](JSONWriter& w) { w.beginObject(); }, nullptr},
      {"key without value", [](JSONWriter& w) { w.beginObject().key("a"); }, nullptr},
      {"value without key", [](JSONWriter& w) { w.beginObject().string("a").endObject(); },
       nullptr},
      {"key in array", [](JSONWriter& w) { w.beginArray().key("a").endArray(); }, nullptr},
      {"crossed ends", [](JSONWriter& w) { w.beginArray().endObject(); }, nullptr},
      {"extra end", [](JSONWriter& w) { w.beginArray().endArray().endArray(); }, nullptr},
      {"two top-level values", [](JSONWriter& w) { w.null().null(); }, nullptr},
      {"nothing written", [](JSONWriter&) {}, nullptr},
  };
  for (const auto& c : cases) {
    JSONWriter w;
    c.write(w);
    auto out = w.finish();
    ASSERT_FALSE(out.ok()) << c.name;
    if (c.error != nullptr) {
      EXPECT_EQ(out.error().message(), c.error) << c.name;
    }
  }
}

struct Sample {
  std::string name;
  std::vector<std::string> tags;
};

// The test below expects encodeJSON to produce its output through this overload.
void writeJSON(JSONWriter& w, const Sample& s) {
  w.beginObject().member("name", s.name).memberOmitEmpty("tags", s.tags).endObject();
}

TEST(JSONWriter, EncodeJSONUsesTheRecordWriter) {
  auto compact = encodeJSON(Sample{"a", {"t"}});
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(*compact, R"({"name":"a","tags":["t"]})");
  // The empty tags list is omitted, leaving a single indented member.
  auto indented = encodeJSON(Sample{"a", {}}, JSONWriter::Style::indented);
  ASSERT_TRUE(indented.ok());
  EXPECT_EQ(*indented, "{\n  \"name\": \"a\"\n}");
}

}  // namespace
}  // namespace orvanta
