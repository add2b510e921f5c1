/*
 * Tests for the output helpers of the command frame: writing raw and reindented JSON to a captured
 * console, pulling the data member out of a reply envelope and decoding it into a record, and
 * formatting fields, credits, timestamps, metadata lookups, indentation, whitespace, truncation
 * and rendered replies. Most tests are tables of cases compared against exact strings, so the
 * tables act as the specification, and changing a helper's output means changing the matching
 * rows. Console tests make a fresh CapturedConsole for each case so output never carries over
 * between rows. The timestamp test pins a time zone for its own scope so local-time results are
 * fixed.
 */
#include "internal/cli/frame/output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/scoped_time_zone.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

TEST(OutputTest, PrintJSONWritesTheBodyAsItCame) {
  CapturedConsole console;
  printJSON(console, "{\"a\":1}");
  printJSON(console, "not json\n");
  printJSON(console, "");
  // Each call adds one newline after the body, even when the body already ends in one. So "not
  // json\n" yields two newlines and the empty body yields a lone newline.
  EXPECT_EQ(console.stdoutText(), "{\"a\":1}\nnot json\n\n\n");
  EXPECT_EQ(console.stderrText(), "");
}

TEST(OutputTest, PrintPrettyJSONReindentsOrFallsBack) {
  struct Case {
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {"{\"a\":1}", "{\n  \"a\": 1\n}\n"},
      {"not json", "not json\n"},
      {"{\"a\":1} trailing", "{\"a\":1} trailing\n"},
      {"  {\"data\":{\"x\":[1,{}],\"y\":[]}}",
       "{\n  \"data\": {\n    \"x\": [\n      1,\n      {}\n    ],\n    \"y\": []\n  }\n}\n"},
      {"[\"\\u003c\",1.50]", "[\n  \"\\u003c\",\n  1.50\n]\n"},
  };
  for (const Case& c : cases) {
    // A new console per case makes stdoutText hold only this case's output.
    CapturedConsole console;
    printPrettyJSON(console, c.body);
    EXPECT_EQ(console.stdoutText(), c.want) << c.body;
  }
}

TEST(OutputTest, PrettyJSONRefusesAnythingButOneValue) {
  // Empty input, two values, or a malformed member all yield nothing. A lone scalar is accepted
  // and returned unchanged because there is nothing to indent.
  EXPECT_FALSE(prettyJSON("").has_value());
  EXPECT_FALSE(prettyJSON("{} {}").has_value());
  EXPECT_FALSE(prettyJSON("{\"a\":}").has_value());
  EXPECT_EQ(prettyJSON("true"), std::optional<std::string>("true"));
}

TEST(OutputTest, EnvelopeDataAnswersTheRawMember) {
  struct Case {
    std::string body;
    std::optional<std::string> want;
  };
  // Only an object whose data member is present and not null yields a value, and false, 0 and ""
  // still count as present. The answer is the member's raw text, so "{ }", 1.50 and the escape
  // keep their spelling. "Data" matches regardless of case, but an exact "data" wins over it:
  // {"data":1,"Data":null} gives 1. Two exact "data" keys with a null one give nothing.
  const Case cases[] = {
      {"{\"data\":null}", std::nullopt},
      {"null", std::nullopt},
      {"[{\"data\":1}]", std::nullopt},
      {"\"data\"", std::nullopt},
      {"not json", std::nullopt},
      {"{\"other\":1}", std::nullopt},
      {"{\"data\":false}", "false"},
      {"{\"data\":0}", "0"},
      {"{\"data\":\"\"}", "\"\""},
      {"{\"data\": { } }", "{ }"},
      {"{\"data\":{\"n\":1.50,\"s\":\"\\u00e9\"}}", "{\"n\":1.50,\"s\":\"\\u00e9\"}"},
      {"{\"Data\" : [1] , \"x\":2}", "[1]"},
      {"{\"data\":1,\"Data\":null}", "1"},
      {"{\"data\":1,\"data\":null}", std::nullopt},
  };
  for (const Case& c : cases) {
    // got views into c.body, which stays alive for the whole iteration, so dereferencing it below
    // is valid.
    std::optional<std::string_view> got = envelopeData(c.body);
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.body;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.body;
    }
  }
}

// A small record for the decode tests. Name starts empty and Count starts at 0, so keys that are
// absent leave these defaults in place.
struct sampleData {
  std::string Name;
  int Count = 0;
};
// The readJSON overload the decode helpers use to fill sampleData from the data member. The reader
// chains the two reads, and ok() reports whether they all succeeded. The tests below show that
// keys match regardless of case, unknown keys are ignored, and a wrongly typed count fails.
bool readJSON(const JSON& value, sampleData& data) {
  ObjectReader r(value);
  r.text("name", data.Name).integer("count", data.Count);
  return r.ok();
}

TEST(OutputTest, DecodeCLIDataReadsTheDataMember) {
  sampleData data;
  // "NAME" fills Name, so the reader's key lookup ignores case; "extra" is ignored.
  ASSERT_TRUE(decodeCLIData("{\"data\":{\"NAME\":\"a\",\"extra\":true,\"count\":3}}", data));
  EXPECT_EQ(data.Name, "a");
  EXPECT_EQ(data.Count, 3);

  // A missing "name" is not an error; Name stays at its default empty string.
  sampleData partial;
  ASSERT_TRUE(decodeCLIData("{\"data\":{\"count\":2}}", partial));
  EXPECT_EQ(partial.Name, "");
}

TEST(OutputTest, DecodeCLIDataErrors) {
  sampleData data;
  // An absent or null data member, including a top-level null body, gives this exact message. The
  // second loop requires parse and type failures to give a different message, so callers can tell
  // the two kinds apart.
  for (const char* body : {"{}", "{\"data\":null}", "{\"other\":{\"name\":\"a\"}}", "null"}) {
    Status status = decodeCLIData(body, data);
    ASSERT_FALSE(status) << body;
    EXPECT_EQ(status.error().message(), "response did not include data") << body;
  }
  for (const char* body : {"not json", "", "[1]", "{\"data\":{\"count\":\"x\"}}"}) {
    Status status = decodeCLIData(body, data);
    ASSERT_FALSE(status) << body;
    EXPECT_NE(status.error().message(), "response did not include data") << body;
  }
}

// decodeData under each setting for a reply without data: the name read,
// or "error: " and the error.
TEST(OutputTest, DecodeDataFollowsTheMissingDataSetting) {
  // Under emptyRecord, a missing or null data member yields a default record whose Name is "",
  // while shape and parse errors fail under both settings. The second row shows a non-null "Data"
  // object being used even though the exact-case "data" key is null.
  struct Case {
    const char* body;
    const char* failing;
    const char* empty;
  } cases[] = {
      {R"({"data":{"name":"a"}})", "a", "a"},
      {R"({"Data":{"name":"b"},"data":null,"x":[]})", "b", "b"},
      {R"({"data":null})", "error: response did not include data", ""},
      {R"({"other":{"name":"c"}})", "error: response did not include data", ""},
      {"null", "error: response did not include data", ""},
      {"[1]", "error: json: cannot decode array into the reply envelope",
       "error: json: cannot decode array into the reply envelope"},
      {R"("data")", "error: json: cannot decode string into the reply envelope",
       "error: json: cannot decode string into the reply envelope"},
      {R"({"data":{"count":"x"}})", "error: json: cannot decode response data",
       "error: json: cannot decode response data"},
      {R"({"data":"a"})", "error: json: cannot decode response data",
       "error: json: cannot decode response data"},
      {"x", "error: invalid character 'x' looking for beginning of value",
       "error: invalid character 'x' looking for beginning of value"},
  };
  // Folds the result into one string so both settings fit one table. The "error: " prefix keeps an
  // empty Name distinct from a failure.
  auto outcome = [](const char* body, missingData missing) {
    auto data = decodeData<sampleData>(body, missing);
    return data ? data->Name : "error: " + data.error().message();
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.body, missingData::fail), c.failing) << c.body;
    EXPECT_EQ(outcome(c.body, missingData::emptyRecord), c.empty) << c.body;
  }
}

// With wholeBody, only an exact-case "data" key is looked up. When it is present its value is
// returned, even null, and the last duplicate wins ({"data":1,"data":2} gives 2). Otherwise the
// whole body comes back, including for arrays, null and "Data". Only unparseable input fails.
TEST(OutputTest, DecodeDataOfTheWholeBodyLooksUpDataAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{"a":1},"b":2})", R"({"a":1})"},
      {R"({"data":null})", "null"},
      {R"({"Data":1})", R"({"Data":1})"},
      {R"({"data":1,"DATA":2})", "1"},
      {R"({"data":1,"data":2})", "2"},
      {"[1]", "[1]"},
      {"null", "null"},
  };
  for (const auto& [body, want] : cases) {
    auto data = decodeData<JSON>(body, missingData::wholeBody);
    ASSERT_TRUE(data) << body;
    // Parsed values are compared rather than text, so spacing differences do not matter.
    EXPECT_EQ(*data, *parseJSON(want)) << body;
  }
  EXPECT_FALSE(decodeData<JSON>("not json", missingData::wholeBody));
}

// The value is trimmed, and blank or empty values add no row. The label is kept as written,
// including trailing spaces, and each row is "  label: value\n".
TEST(OutputTest, WriteFieldAppendsTrimmedRows) {
  std::string buffer = "Title\n";
  writeField(buffer, "Name", "  alpha \n");
  writeField(buffer, "Blank", "   ");
  writeField(buffer, "Empty", "");
  writeField(buffer, "Label  ", "v");
  EXPECT_EQ(buffer, "Title\n  Name: alpha\n  Label  : v\n");
}

// Numbers are written in the shortest decimal that round-trips, never in exponent form. So 1e21 is
// spelled out in full, and 0.1 + 0.2 shows the double's full digits 0.30000000000000004.
TEST(OutputTest, FormatCreditsUsesPlainShortestDecimals) {
  EXPECT_EQ(formatCredits(12.5), "12.5 credits");
  EXPECT_EQ(formatCredits(100), "100 credits");
  EXPECT_EQ(formatCredits(0), "0 credits");
  EXPECT_EQ(formatCredits(0.0001), "0.0001 credits");
  EXPECT_EQ(formatCredits(-3), "-3 credits");
  EXPECT_EQ(formatCredits(1e21), "1000000000000000000000 credits");
  EXPECT_EQ(formatCredits(0.1 + 0.2), "0.30000000000000004 credits");
}

using testing::ScopedTimeZone;

TEST(OutputTest, FormatTimestampShowsLocalTime) {
  ScopedTimeZone zone("XYZ-2");  // two hours east of UTC, abbreviation XYZ
  struct Case {
    std::string text;
    std::string want;
  };
  // Input is trimmed and blank gives "". Fractional seconds are dropped, not rounded, so .999999
  // stays at :05. For 03:04:05 at -01:30, UTC is 04:34:05 and +2 gives 06:34:05. For year 0000 at
  // +06:00, UTC is 21:00 the previous day in year -1, and +2 gives 23:00 shown as -0001. Text that
  // does not parse (no seconds, no zone, February 30, a word) comes back trimmed but otherwise as
  // written.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"2026-01-02T03:04:05Z", "2026-01-02 05:04:05 XYZ"},
      {" 2026-01-02T03:04:05.999999Z\n", "2026-01-02 05:04:05 XYZ"},
      {"2026-01-02T03:04:05-01:30", "2026-01-02 06:34:05 XYZ"},
      {"2026-12-31T23:00:00+00:00", "2027-01-01 01:00:00 XYZ"},
      {"0000-01-01T03:00:00+06:00", "-0001-12-31 23:00:00 XYZ"},
      {" 2026-01-02T03:04Z ", "2026-01-02T03:04Z"},
      {"2026-01-02T03:04:05", "2026-01-02T03:04:05"},
      {"2026-02-30T03:04:05Z", "2026-02-30T03:04:05Z"},
      {"yesterday", "yesterday"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatTimestamp(c.text), c.want) << c.text;
  }
}

TEST(OutputTest, MetadataStringWalksNestedMaps) {
  // The path is followed through nested objects, and only a string at the end is returned,
  // trimmed. An empty path, a number, an object, a missing key, stepping into a string or an
  // array, the case mismatch "A", and a default JSON all give "".
  Result<JSON> parsed =
      parseJSON(R"({"a":{"b":{"c":"  deep  "}},"n":5,"s":" top ","l":[{"x":"y"}]})");
  ASSERT_TRUE(parsed);
  const JSON& map = *parsed;
  EXPECT_EQ(metadataString(map, {"a", "b", "c"}), "deep");
  EXPECT_EQ(metadataString(map, {"s"}), "top");
  EXPECT_EQ(metadataString(map, {}), "");
  EXPECT_EQ(metadataString(map, {"n"}), "");
  EXPECT_EQ(metadataString(map, {"a", "b"}), "");
  EXPECT_EQ(metadataString(map, {"a", "missing", "c"}), "");
  EXPECT_EQ(metadataString(map, {"s", "x"}), "");
  EXPECT_EQ(metadataString(map, {"l", "x"}), "");
  EXPECT_EQ(metadataString(map, {"A", "b", "c"}), "");
  EXPECT_EQ(metadataString(JSON(), {"a"}), "");
}

// Trailing newlines are dropped before prefixing, so "a\nb\n\n\n" equals "a\nb". Empty or
// all-newline input gives one "  ". Interior blank lines get the bare prefix, and the result never
// ends in a newline.
TEST(OutputTest, IndentBlockPrefixesEveryLine) {
  EXPECT_EQ(indentBlock("a\nb"), "  a\n  b");
  EXPECT_EQ(indentBlock("a\n\nb\n"), "  a\n  \n  b");
  EXPECT_EQ(indentBlock("a\nb\n\n\n"), indentBlock("a\nb"));
  EXPECT_EQ(indentBlock(""), "  ");
  EXPECT_EQ(indentBlock("\n\n"), "  ");
  EXPECT_EQ(indentBlock("\nx"), "  \n  x");
}

TEST(OutputTest, OneLineCollapsesWhiteSpace) {
  // Runs of spaces, tabs and newlines collapse to one space and the ends are trimmed.
  EXPECT_EQ(oneLine("  a\tb\n\n c  "), "a b c");
  EXPECT_EQ(oneLine("a\xc2\xa0"
                    "b\xe3\x80\x80"
                    "c"),
            "a b c");  // U+00A0, U+3000
  EXPECT_EQ(oneLine(" \n\t"), "");
  EXPECT_EQ(oneLine("word"), "word");
}

TEST(OutputTest, TruncateTextCutsBytes) {
  struct Case {
    std::string text;
    int maximum;
    std::string want;
  };
  // Text is trimmed first, and a maximum of zero or below means no limit. From 4 up, the cut keeps
  // maximum-3 bytes plus "...", so 8 gives "abcde...". In "abcd fghij" the five kept bytes end in
  // a space, which is dropped. At 3 or less the text is cut bare with no ellipsis. Cuts count
  // bytes: six bytes at 5 keep two plus "...", and four bytes at 3 keep three.
  const Case cases[] = {
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 8, "abcde..."},
      {"abcd fghij", 8, "abcd..."},
      {"abcdefghij", 4, "a..."},
      {"abcdefghij", 3, "abc"},
      {"abcdefghij", 2, "ab"},
      {"abcdefghij", 1, "a"},
      {"abcdefghij", 0, "abcdefghij"},
      {"abcdefghij", -5, "abcdefghij"},
      {"  abcdefghij  ", 10, "abcdefghij"},
      {"\xc3\xa9\xc3\xa9", 2, "\xc3\xa9"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9..."},
      {"\xc3\xa9\xc3\xa9", 3, "\xc3\xa9\xc3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncateText(c.text, c.maximum), c.want) << c.text << " / " << c.maximum;
  }
}

TEST(OutputTest, FirstNonEmptyAnswersTheFirstNonBlankTrimmed) {
  // Each candidate is trimmed before the emptiness check and in the answer; an empty list gives
  // "".
  EXPECT_EQ(firstNonEmpty({"", "  ", " b ", "c"}), "b");
  EXPECT_EQ(firstNonEmpty({" ", "\n"}), "");
  EXPECT_EQ(firstNonEmpty({}), "");
}

// Two formatters for printRendered: one always answers "Text", the other always declines.
std::optional<std::string> recognising(std::string_view) { return "Text"; }
std::optional<std::string> refusing(std::string_view) { return std::nullopt; }

TEST(OutputTest, PrintRenderedPicksJSONTextOrFallback) {
  struct Case {
    bool json;
    replyFormatter format;
    std::string want;
  };
  const std::string body = "{\"data\":1}";
  // With json set, the body is printed raw plus a newline and the formatter is not consulted.
  // Otherwise the formatter's text is printed, or, when it declines, the body pretty-printed.
  const Case cases[] = {
      {true, recognising, body + "\n"},
      {false, recognising, "Text\n"},
      {false, refusing, "{\n  \"data\": 1\n}\n"},
  };
  for (const Case& c : cases) {
    CapturedConsole console;
    printRendered(console, body, c.json, c.format);
    EXPECT_EQ(console.stdoutText(), c.want);
  }
}

}  // namespace
}  // namespace orvanta::cli
