#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "internal/support/json.h"
#include "internal/support/json_key_map.h"

namespace orvanta {
namespace {

TEST(JsonNumberText, ShortestFormPlainOrExponent) {
  struct Case {
    double value;
    const char* text;
  };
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

TEST(JsonQuote, EscapesLikeTheOutputRules) {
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

std::string finished(JsonWriter& w) {
  auto out = w.finish();
  EXPECT_TRUE(out.ok()) << (out.ok() ? "" : out.error().message());
  return out.ok() ? *out : "";
}

void writeSample(JsonWriter& w) {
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

TEST(JsonWriter, CompactAndIndentedGoldens) {
  JsonWriter compact;
  writeSample(compact);
  EXPECT_EQ(finished(compact),
            R"({"name":"x\u003cy","count":-3,"ratio":0.25,"on":true,"none":null,)"
            R"("tags":["a","b"],"empty_list":[],"empty_object":{},)"
            R"("nested":{"inner":"v","list":[{"k":"1"}]}})");

  JsonWriter indented(JsonWriter::Style::indented);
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

TEST(JsonWriter, OmitEmptyMembers) {
  JsonWriter w;
  w.beginObject();
  w.memberOmitEmpty("t0", "").memberOmitEmpty("t1", "x");
  w.memberOmitEmpty("f0", false).memberOmitEmpty("f1", true);
  w.memberOmitEmpty("l0", std::vector<std::string>{})
      .memberOmitEmpty("l1", std::vector<std::string>{"a"});
  w.memberOmitEmpty("n0", std::optional<double>()).memberOmitEmpty("n1", std::optional(0.0));
  w.memberOmitEmpty("o0", Json()).memberOmitEmpty("o1", Json::object());
  w.memberOmitEmpty("o2", Json{{"k", 1}});
  w.endObject();
  EXPECT_EQ(finished(w), R"({"t1":"x","f1":true,"l1":["a"],"n1":0,"o2":{"k":1}})");
}

TEST(JsonWriter, FreeFormValuesSortKeysAndWriteDoubles) {
  Json value = Json::object();
  value["b"] = Json{{"z", 1}, {"B", true}, {"a", nullptr}};
  value["B"] = 12345678901234567890ULL;
  value["a"] = Json::array({1.5e21, -7, "s&", Json::object(), Json::array()});
  value["\xc3\xa9"] = 1;
  value["A"] = 0.000001;
  JsonWriter w;
  w.value(value);
  EXPECT_EQ(finished(w),
            R"({"A":0.000001,"B":12345678901234567000,"a":[1.5e+21,-7,"s\u0026",{},[]],)"
            R"("b":{"B":true,"a":null,"z":1},"é":1})");

  JsonWriter indented(JsonWriter::Style::indented);
  indented.value(Json{{"k", Json::array({1})}, {"e", Json::object()}});
  EXPECT_EQ(finished(indented), "{\n  \"e\": {},\n  \"k\": [\n    1\n  ]\n}");
}

TEST(JsonWriter, FreeFormValueNestedDeeplyNeedsNoRecursion) {
  auto parsed = parseJson(std::string(10000, '[') + std::string(10000, ']'));
  ASSERT_TRUE(parsed.ok());
  JsonWriter w;
  w.value(*parsed);
  EXPECT_EQ(finished(w), std::string(10000, '[') + std::string(10000, ']'));
}

TEST(JsonWriter, RawKeepsOrderDuplicatesAndNumberTextButReescapesStrings) {
  const std::string text =
      R"( {"b": 1.50, "a" : [ 1e2, {} ,[]], "b":"\u0041<\/", "n":null, "\u00e9":"\ud800"} )";
  JsonWriter compact;
  compact.beginArray().raw(text).raw("true").endArray();
  EXPECT_EQ(finished(compact),
            "[{\"b\":1.50,\"a\":[1e2,{},[]],\"b\":\"A\\u003c/"
            "\",\"n\":null,\"\xc3\xa9\":\"\xef\xbf\xbd\"},true]");

  JsonWriter indented(JsonWriter::Style::indented);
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

TEST(JsonWriter, FinishFailsOnBadValuesAndUnbalancedCalls) {
  struct Case {
    const char* name;
    void (*write)(JsonWriter&);
    const char* error;
  };
  const Case cases[] = {
      {"nan", [](JsonWriter& w) { w.beginArray().number(std::nan("")).endArray(); },
       "json: unsupported value: NaN"},
      {"inf", [](JsonWriter& w) { w.number(-std::numeric_limits<double>::infinity()); },
       "json: unsupported value: -Inf"},
      {"nan in free form",
       [](JsonWriter& w) {
         w.value(Json{{"x", std::numeric_limits<double>::quiet_NaN()}});
       },
       "json: unsupported value: NaN"},
      {"map with keys that are not texts",
       [](JsonWriter& w) {
         w.value(Json{{"x", Json::array({nonTextKeyMap()})}});
       },
       "json: unsupported value: a map whose keys are not all texts"},
      {"invalid raw", [](JsonWriter& w) { w.raw("[1,]"); },
       "json: invalid raw value: invalid character ']' looking for beginning of value"},
      {"open object", [](JsonWriter& w) { w.beginObject(); }, nullptr},
      {"key without value", [](JsonWriter& w) { w.beginObject().key("a"); }, nullptr},
      {"value without key", [](JsonWriter& w) { w.beginObject().string("a").endObject(); },
       nullptr},
      {"key in array", [](JsonWriter& w) { w.beginArray().key("a").endArray(); }, nullptr},
      {"crossed ends", [](JsonWriter& w) { w.beginArray().endObject(); }, nullptr},
      {"extra end", [](JsonWriter& w) { w.beginArray().endArray().endArray(); }, nullptr},
      {"two top-level values", [](JsonWriter& w) { w.null().null(); }, nullptr},
      {"nothing written", [](JsonWriter&) {}, nullptr},
  };
  for (const auto& c : cases) {
    JsonWriter w;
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

void writeJson(JsonWriter& w, const Sample& s) {
  w.beginObject().member("name", s.name).memberOmitEmpty("tags", s.tags).endObject();
}

TEST(JsonWriter, EncodeJsonUsesTheRecordWriter) {
  auto compact = encodeJson(Sample{"a", {"t"}});
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(*compact, R"({"name":"a","tags":["t"]})");
  auto indented = encodeJson(Sample{"a", {}}, JsonWriter::Style::indented);
  ASSERT_TRUE(indented.ok());
  EXPECT_EQ(*indented, "{\n  \"name\": \"a\"\n}");
}

}  // namespace
}  // namespace orvanta
