/*
 * Checks the Supabase renderers against expected text built by local helpers that pad cells the
 * way the renderer's format strings do. The tests walk the accepted and rejected reply shapes for
 * project lists, single projects and API keys, then the database summary, secret masking and JSON
 * redaction at any depth. A parameterised suite runs every combination of json and reveal through
 * the API-key printer, with console output captured.
 */
#include "internal/cli/agents/supabase_output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// A padded table cell followed by the blank that separates it from the next.
std::string cell(std::string_view text, std::size_t width) {
  // Cells longer than the width are kept whole; e.g. cell("REF", 22) is "REF", 19 blanks and the
  // separating blank, 23 bytes.
  return std::string(text) + std::string(width > text.size() ? width - text.size() : 0, ' ') + " ";
}

// "%-22s %-24s %-14s %-14s %s"
std::string projectRow(std::string_view ref, std::string_view name, std::string_view status,
                       std::string_view region, std::string_view database) {
  // The last column gets no padding, matching the renderer's final "%s".
  return cell(ref, 22) + cell(name, 24) + cell(status, 14) + cell(region, 14) +
         std::string(database);
}

// "%-18s %s"
std::string keyRow(std::string_view name, std::string_view key) {
  return cell(name, 18) + std::string(key);
}

const std::string projectsHeader = projectRow("REF", "NAME", "STATUS", "REGION", "DATABASE");
const std::string keysHeader = keyRow("NAME", "KEY");
// Spelled out rather than taken from the renderer, so a change to the notice text fails the table
// test.
const std::string notice =
    "Values are redacted by default, including --json. Use --reveal only when you "
    "intentionally need full key values.";

// Cases: an empty list and null both mean none; the first present wrapper wins even when empty; a
// null wrapper is passed over; a wrapper name in another letter case is accepted.
TEST(SupabaseProjectsListTest, EmptyAndWrappedLists) {
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "No Supabase projects."},
      {"null", "No Supabase projects."},
      {R"({"projects":[],"data":[{"ref":"r1"}]})", "No Supabase projects."},
      {R"({"projects":null,"data":[{"ref":"r1","name":"one"}]})", nullptr},
      {R"({"Projects":[{"ref":"r1","name":"one"}]})", nullptr},
  };
  // The expected text for the cases marked nullptr, where r1 is listed.
  const std::string listed = projectsHeader + "\n" + projectRow("r1", "one", "", "", "");
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(body);
    auto formatted = formatSupabaseProjectsListResponse(body);
    // ASSERT ends the case before an empty optional would be dereferenced.
    ASSERT_TRUE(formatted);
    EXPECT_EQ(*formatted, text != nullptr ? std::string(text) : listed);
  }
}

TEST(SupabaseProjectsListTest, RepliesOfNoShapeAreNotRecognised) {
  // Rejected in turn: no wrapper, a wrapper holding an object or a string, a mistyped name, a
  // database that is not an object, a list element that is not a record, text that is not JSON, a
  // bare string, and trailing content after a value.
  for (const char* body :
       {"{}", R"({"projects":{"ref":"r1"}})", R"({"data":"x"})", R"([{"name":5}])",
        R"([{"database":"db"}])", R"({"projects":[1]})", "not json", "\"text\"", "[] []"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(formatSupabaseProjectsListResponse(body));
  }
}

TEST(SupabaseProjectsListTest, RowsInReplyOrder) {
  // Row one: a blank ref falls back to the id, the name is cut to 21 bytes plus "...", and the
  // status keeps its blanks. Rows two to four trim the host, drop a null version, print a numeric
  // version and show nothing for {}; the null element becomes a row of empty cells.
  const std::string body = R"([
    {"id":"id-only","ref":"  ","name":"A name much longer than twenty-four bytes",
     "status":" ACTIVE ","region":"eu-west-1","database":{"host":"db.host","version":"15.1"}},
    {"ref":"r2","database":{"host":" db2 ","version":null}},
    {"ref":"r3","database":{"version":15}},
    {"ref":"r4","database":{}},
    null])";
  auto formatted = formatSupabaseProjectsListResponse(body);
  ASSERT_TRUE(formatted);
  EXPECT_EQ(*formatted, projectsHeader + "\n" +
                            projectRow("id-only", "A name much longer th...", " ACTIVE ",
                                       "eu-west-1", "db.host (15.1)") +
                            "\n" + projectRow("r2", "", "", "", "db2") + "\n" +
                            projectRow("r3", "", "", "", "15") + "\n" +
                            projectRow("r4", "", "", "", "") + "\n" +
                            projectRow("", "", "", "", ""));
}

TEST(SupabaseProjectTest, BareProjectOrWrapper) {
  // First: the bare object with an id wins over data. Second: a bare object whose identifying
  // fields are all empty falls to data. Fourth: a project wrapper with only a status falls to
  // data. Last: a blank ref gives way to the id, and created_at is not printed.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"p1","data":{"ref":"other"}})", "Supabase project\n  ref: p1"},
      {R"({"id":"","ref":"","name":"","organization_id":"","data":{"ref":"r9","name":"nine"}})",
       "Supabase project\n  ref: r9\n  name: nine"},
      // A name of blanks stands for a project, though its row is left out.
      {R"({"project":{"name":"  "},"data":{"ref":"r9"}})", "Supabase project"},
      {R"({"project":{"status":"up"},"data":{"ref":"r9"}})", "Supabase project\n  ref: r9"},
      {R"({"ref":" ","id":"p2","name":"n","status":"ACTIVE_HEALTHY","region":"us-east-1",
          "organization_id":"org","database":{"host":"h","version":"15"},"created_at":"x"})",
       "Supabase project\n  ref: p2\n  name: n\n  status: ACTIVE_HEALTHY\n  region: us-east-1\n"
       "  organization: org\n  database: h (15)"},
  };
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(body);
    auto formatted = formatSupabaseProjectCreateResponse(body);
    ASSERT_TRUE(formatted);
    EXPECT_EQ(*formatted, text);
  }
  // Rejected: an empty object, null, a list, a wrapper whose project has only a status, a wrapper
  // that is not an object, a mistyped name, and text that is not JSON.
  for (const char* body : {"{}", "null", "[]", R"({"data":{"status":"x"}})",
                           R"({"project":"p","id":""})", R"({"name":5})", "nope"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(formatSupabaseProjectCreateResponse(body));
  }
}

TEST(SupabaseDatabaseSummaryTest, HostAndVersion) {
  // Non-string members render through plainValue: the number 1000000 as "1e+06" and true as
  // "true".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"host":"h","version":"15"})", "h (15)"},
      {R"({"host":"h","version":null})", "h"},
      {R"({"version":"15"})", "15"},
      {R"({"host":" ","version":"<nil>"})", ""},
      {R"({"host":1000000,"version":true})", "1e+06 (true)"},
      {"{}", ""},
      {"null", ""},
  };
  for (const auto& [database, summary] : cases) {
    EXPECT_EQ(supabaseDatabaseSummary(JSON::parse(database)), summary) << database;
  }
}

// Twelve bytes is the longest value masked entirely and thirteen the shortest shown as 6 bytes,
// "..." and 4 bytes; values are trimmed first, so " abc " gives three "*" and blanks alone give
// "".
TEST(RedactSecretTest, ShowsAtMostTenBytesOfLongValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"abcdefghijkl", "************"},
      {"abcdefghijklm", "abcdef...jklm"},
      {"  sk_live_0123456789abcdef  ", "sk_liv...cdef"},
      {" abc ", "***"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [value, masked] : cases) EXPECT_EQ(redactSecret(value), masked) << value;
}

TEST(RedactSupabaseAPIKeysJSONTest, MasksKeyMembersAtAnyDepth) {
  // Keys come out sorted and compact; "Key" and " API_KEY " match after case folding and trimming;
  // "key":5 is left alone; the object under "key" is searched and its "api_key" masked to five
  // "*"; "prefix" and "token" stay unmasked; 1.0 prints as 1 and "<&>" is escaped.
  const std::string body = R"({"z":[{"outer":[{" API_KEY ":"abcdefghijklmnop"}]}],
    "key":5,"a":{"key":{"api_key":"short","prefix":"pk_live_1234567890","token":"tok"}},
    "Key":"0123456789abcdefg","n":1.0,"secret":"s<&>"})";
  auto masked = redactSupabaseAPIKeysJSON(body);
  ASSERT_TRUE(masked);
  EXPECT_EQ(*masked,
            R"({"Key":"012345...defg","a":{"key":{"api_key":"*****","prefix":"pk_live_1234567890",)"
            R"("token":"tok"}},"key":5,"n":1,"secret":"s\u003c\u0026\u003e",)"
            R"("z":[{"outer":[{" API_KEY ":"abcdef...mnop"}]}]})");
  // Names are lower-cased as Unicode: the Kelvin sign lowers to "k".
  EXPECT_EQ(redactSupabaseAPIKeysJSON("{\"\u212Aey\":\"abcdefghijklmnop\"}"),
            "{\"\u212Aey\":\"abcdef...mnop\"}");
  // A bare string is never masked, even when its text is a key name.
  EXPECT_EQ(redactSupabaseAPIKeysJSON("\"key\""), "\"key\"");
  EXPECT_FALSE(redactSupabaseAPIKeysJSON("not json"));
  // An empty body is not JSON and so yields an empty optional.
  EXPECT_FALSE(redactSupabaseAPIKeysJSON(""));
}

TEST(RedactSupabaseAPIKeysJSONTest, DeepNestingCostsNoStack) {
  // 9000 nested arrays; the parser and writer must cope with the depth too, not only the masking
  // walk.
  constexpr int depth = 9000;
  std::string body =
      std::string(depth, '[') + R"({"key":"abcdefghijklmnopq"})" + std::string(depth, ']');
  auto masked = redactSupabaseAPIKeysJSON(body);
  ASSERT_TRUE(masked);
  EXPECT_EQ(*masked,
            std::string(depth, '[') + R"({"key":"abcdef...nopq"})" + std::string(depth, ']'));
}

// By record: "anon" has a long api_key; a blank name falls back to type "service_role"; blank name
// and type fall back to "key", and a blank api_key with an empty key falls to prefix; "empty" has
// no value at all.
constexpr const char* keysBody =
    R"({"api_keys":[{"name":"anon","api_key":"eyJhbGciOiJIUzI1NiJ9.anon"},
                    {"name":" ","type":"service_role","key":"short-key"},
                    {"name":"","type":"","api_key":" ","key":"","prefix":"sb_publishable_abc"},
                    {"name":"empty"}]})";

TEST(SupabaseAPIKeysTest, TableMaskedWithNoticeOrRevealed) {
  auto masked = formatSupabaseAPIKeysResponse(keysBody, false);
  ASSERT_TRUE(masked);
  // "short-key" is 9 bytes, so it masks to nine "*"; the empty value stays empty and the notice
  // closes the table.
  EXPECT_EQ(*masked, keysHeader + "\n" + keyRow("anon", "eyJhbG...anon") + "\n" +
                         keyRow("service_role", "*********") + "\n" +
                         keyRow("key", "sb_pub..._abc") + "\n" + keyRow("empty", "") + "\n" +
                         notice);
  auto revealed = formatSupabaseAPIKeysResponse(keysBody, true);
  ASSERT_TRUE(revealed);
  // Revealed, no notice follows and values print as the reply gives them.
  EXPECT_EQ(*revealed, keysHeader + "\n" + keyRow("anon", "eyJhbGciOiJIUzI1NiJ9.anon") + "\n" +
                           keyRow("service_role", "short-key") + "\n" +
                           keyRow("key", "sb_publishable_abc") + "\n" + keyRow("empty", ""));
}

TEST(SupabaseAPIKeysTest, WrapperMembersInOrder) {
  // Run with reveal on, so values show unmasked: an empty wrapper that comes first hides a later
  // full one, and a null wrapper is passed over.
  const std::pair<const char*, std::string> cases[] = {
      {"[]", "No Supabase API keys."},
      {"null", "No Supabase API keys."},
      {R"({"api_keys":[],"keys":[{"name":"x"}]})", "No Supabase API keys."},
      {R"({"keys":[{"name":"k","key":"1"}],"data":[]})", keysHeader + "\n" + keyRow("k", "1")},
      {R"({"api_keys":null,"data":[{"name":"d"}]})", keysHeader + "\n" + keyRow("d", "")},
  };
  for (const auto& [body, text] : cases) {
    SCOPED_TRACE(body);
    auto formatted = formatSupabaseAPIKeysResponse(body, true);
    ASSERT_TRUE(formatted);
    EXPECT_EQ(*formatted, text);
  }
  // Rejected even without reveal: no wrapper, a wrapper holding an object, a mistyped api_key and
  // text that is not JSON.
  for (const char* body : {"{}", R"({"keys":{"name":"k"}})", R"([{"api_key":7}])", "x"}) {
    EXPECT_FALSE(formatSupabaseAPIKeysResponse(body, false)) << body;
  }
}

// One run of the printer: the reply, both mode flags, the expected stdout and the expected error
// message.
struct PrintCase {
  const char* name;
  const char* body;
  bool json;
  bool reveal;
  std::string out;    // printed on success
  const char* error;  // nullptr: succeeds
};

// Names a failing parameter by its case name instead of its bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class PrintSupabaseAPIKeysTest : public ::testing::TestWithParam<PrintCase> {};

// Whatever the mode, stderr must stay empty: refusals come back as a status and are not printed.
TEST_P(PrintSupabaseAPIKeysTest, FourCases) {
  const PrintCase& c = GetParam();
  CapturedConsole console;
  Status status = printSupabaseAPIKeysResponse(console, c.body, c.json, c.reveal);
  if (c.error != nullptr) {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.error);
  } else {
    EXPECT_TRUE(status);
  }
  EXPECT_EQ(console.stdoutText(), c.out);
  EXPECT_EQ(console.stderrText(), "");
}

// Kept as literals here so a change to either refusal text in the header fails these cases.
constexpr const char* jsonRefusal =
    "refusing to print unredacted Supabase API key JSON; use --reveal only when you "
    "intentionally need full key values";
constexpr const char* textRefusal =
    "refusing to print unredacted Supabase API keys; use --reveal only when you "
    "intentionally need full key values";

// Reveal with json prints the body untouched, blanks included; without reveal the JSON is masked
// and re-encoded compactly whatever its shape, and non-JSON is refused. In text mode reveal shows
// whole values or reindents an unknown shape, while without reveal an unknown shape or non-JSON is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Modes, PrintSupabaseAPIKeysTest,
    ::testing::Values(
        PrintCase{"JsonRevealUnchanged", R"( {"keys":[{"key":"0123456789abcdef"}]} )", true, true,
                  " {\"keys\":[{\"key\":\"0123456789abcdef\"}]} \n", nullptr},
        PrintCase{"JsonMaskedCompact", R"( {"keys":[{"key":"0123456789abcdef"}]} )", true, false,
                  "{\"keys\":[{\"key\":\"012345...cdef\"}]}\n", nullptr},
        PrintCase{"JsonOfAnyShapeMasked", R"({"result":{"key":"0123456789abcdef"}})", true, false,
                  "{\"result\":{\"key\":\"012345...cdef\"}}\n", nullptr},
        PrintCase{"JsonNotJsonRefused", "key=0123456789abcdef", true, false, "", jsonRefusal},
        PrintCase{"TextRevealWhole", R"({"keys":[{"key":"0123456789abcdef"}]})", false, true,
                  keysHeader + "\n" + keyRow("key", "0123456789abcdef") + "\n", nullptr},
        PrintCase{"TextRevealUnknownShapeReindented", R"({"key":"0123456789abcdef"})", false, true,
                  "{\n  \"key\": \"0123456789abcdef\"\n}\n", nullptr},
        PrintCase{"TextUnknownShapeRefused", R"({"key":"0123456789abcdef"})", false, false, "",
                  textRefusal},
        PrintCase{"TextNotJsonRefused", "0123456789abcdef", false, false, "", textRefusal}),
    [](const auto& test) { return std::string(test.param.name); });

// In order: json prints " [] " untouched; an empty list prints the sentence; an unrecognised list
// reply is reindented; a bare project prints its fields; "{}" fits no project and is printed as
// given; non-JSON text is printed unchanged.
TEST(PrintSupabaseProjectsTest, JSONTextAndFallback) {
  CapturedConsole console;
  printSupabaseProjectsListResponse(console, " [] ", true);
  printSupabaseProjectsListResponse(console, "[]", false);
  printSupabaseProjectsListResponse(console, R"({"projects":"x"})", false);
  printSupabaseProjectCreateResponse(console, R"({"ref":"r1"})", false);
  printSupabaseProjectCreateResponse(console, "{}", false);
  printSupabaseProjectCreateResponse(console, "oops", false);
  EXPECT_EQ(console.stdoutText(),
            " [] \nNo Supabase projects.\n{\n  \"projects\": \"x\"\n}\n"
            "Supabase project\n  ref: r1\n{}\noops\n");
}

}  // namespace
}  // namespace orvanta::cli
