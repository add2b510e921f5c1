/*
 * Drives the catalog renderers with literal JSON replies and compares whole output strings. The
 * cases cover score rounding, the search table, description truncation, empty and misshapen
 * replies, and the fallback print path. They also cover the service card layout and the cards the
 * decoder rejects. Unknown fields such as "freshness" or "diagnostics" are included to show they
 * do not stop a reply from rendering.
 */
#include "internal/cli/services/search_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// 0.25 is an exact half and rounds to the even "0.2", while 0.75 gives "0.8". -0.05 is stored
// slightly beyond -0.05 and so gives "-0.1".
TEST(SearchOutputTest, ScoresHaveOneDecimal) {
  const std::pair<double, const char*> cases[] = {
      {0.87, "0.9"}, {12, "12.0"}, {1, "1.0"},      {0.25, "0.2"},      {0.75, "0.8"},
      {0.35, "0.3"}, {0, "0.0"},   {-0.05, "-0.1"}, {1234.56, "1234.6"}};
  for (const auto& [score, text] : cases) EXPECT_EQ(formatScore(score), text) << score;
}

// The second hit has a blank description and no operations, so only its row and show line appear.
// Its integer score 12 prints as "12.0".
TEST(SearchOutputTest, SearchTable) {
  const char* reply = R"({"data":[
    {"id":"web-intelligence","name":"Web Intelligence","category":"web-knowledge-services",
     "description":"Search the web,\n  read pages\tand cite.","score":0.87,
     "matched_operations":["web.search","web.fetch"],"freshness":{"age_ms":12}},
    {"id":"it's","name":"Quote","category":"agents","description":" ","score":12}]})";
  EXPECT_EQ(formatServiceSearchResponse(reply),
            "Services\n"
            "ID                           CATEGORY                     SCORE    NAME\n"
            "web-intelligence             web-knowledge-services       0.9      Web Intelligence\n"
            "  Search the web, read pages and cite.\n"
            "  operations: web.search, web.fetch\n"
            "  show: orvanta services show web-intelligence\n"
            "it's                         agents                       12.0     Quote\n"
            "  show: orvanta services show 'it'\"'\"'s'");
}

// 30 repeats of "word " make 150 bytes. The expected cut is 21 words (105 bytes), then "wo" and
// "...", giving 110 in all.
TEST(SearchOutputTest, LongDescriptionsAreCutTo110Bytes) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word ";
  const std::string reply = R"({"data":[{"id":"a","description":")" + words + R"("}]})";
  std::string expected = "  ";
  for (int i = 0; i < 21; ++i) expected += "word ";
  expected += "wo...\n";
  std::optional<std::string> text = formatServiceSearchResponse(reply);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(expected), std::string::npos) << *text;
}

// An empty array, a null "data" and a missing "data" all count as no hits rather than as
// unrecognised replies.
TEST(SearchOutputTest, EmptySearches) {
  for (const char* reply : {R"({"data":[]})", R"({"data":null})", R"({"other":1})"}) {
    EXPECT_EQ(formatServiceSearchResponse(reply), "No services found.") << reply;
  }
}

// A string score, a fractional age_ms, an object where a list belongs, non-JSON text and a
// top-level array all fail to decode.
TEST(SearchOutputTest, MisshapenSearchRepliesAreNotRecognised) {
  for (const char* reply : {R"({"data":[{"id":"a","score":"high"}]})",
                            R"({"data":[{"id":"a","freshness":{"age_ms":1.5}}]})",
                            R"({"data":{"id":"a"}})", "not json", "[]"}) {
    EXPECT_EQ(formatServiceSearchResponse(reply), std::nullopt) << reply;
  }
  // The printer falls back when the formatter declines: non-JSON text is echoed and well-formed
  // JSON is re-indented by two blanks.
  CapturedConsole console;
  printServiceSearchResponse(console, "not json", false);
  printServiceSearchResponse(console, R"({"data":[{"id":1}]})", false);
  EXPECT_EQ(console.stdoutText(),
            "not json\n{\n  \"data\": [\n    {\n      \"id\": 1\n    }\n  ]\n}\n");
}

// The description is shown trimmed, and the second operation with an empty action and execution
// still gets a padded line. The blank second command is skipped but still counts toward the three,
// so "fourth" and "fifth" never appear.
TEST(SearchOutputTest, ServiceCard) {
  const char* reply = R"({"data":{"id":"web-intelligence","name":"Web Intelligence",
    "category":"web-knowledge-services","description":"  Search and read.  ",
    "aliases":["web","research"],"diagnostics":{"default_operation":7},
    "operations":[
      {"id":"web.search","action":"search","execution":{"method":"GET","path":"/v1/web/search"}},
      {"id":"web.fetch","action":"","execution":{}}],
    "entrypoints":[{"type":"cli","command":"orvanta call web.search --input '{}'"},
      {"type":"api","command":"  "},{"type":"cli","command":"third"},
      {"type":"cli","command":"fourth"},{"type":"cli","command":"fifth"}],
    "updated_at":"2026-01-02T03:04:05.5Z"}})";
  EXPECT_EQ(formatServiceDetailResponse(reply),
            "Web Intelligence\n"
            "  id: web-intelligence\n"
            "  category: web-knowledge-services\n"
            "  description: Search and read.\n"
            "  aliases: web, research\n"
            "Operations:\n"
            "  web.search                       search   GET /v1/web/search\n"
            "  web.fetch                                  \n"
            "Command hints:\n"
            "  orvanta call web.search --input '{}'\n"
            "  third");
}

// None of the first three entry points has a non-blank command, and "late" is fourth. The heading
// is still printed, and a null updated_at is accepted.
TEST(SearchOutputTest, CardWithoutCommandsKeepsTheHeading) {
  const char* reply = R"({"data":{"id":"x","entrypoints":[{"type":"a"},{"type":"b","command":""},
    {"type":"c"},{"type":"d","command":"late"}],"updated_at":null}})";
  EXPECT_EQ(formatServiceDetailResponse(reply), "\n  id: x\nCommand hints:");
}

// The rejected inputs are an empty id, a null "data", an empty or unparseable updated_at, a
// non-string action, and JSON that is cut off.
TEST(SearchOutputTest, CardsThatAreNotRecognised) {
  for (const char* reply :
       {R"({"data":{"id":"","name":"n"}})", R"({"data":null})",
        R"({"data":{"id":"x","updated_at":""}})", R"({"data":{"id":"x","updated_at":"yesterday"}})",
        R"({"data":{"id":"x","operations":[{"id":"o","action":5}]}})", "{"}) {
    EXPECT_EQ(formatServiceDetailResponse(reply), std::nullopt) << reply;
  }
}

}  // namespace
}  // namespace orvanta::cli
