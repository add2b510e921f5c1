/*
 * Drives the services command group through a fake platform: each test passes a word list to
 * services(), then checks the printed output, the error message and the requests the fake
 * recorded. Fake replies are registered by method and path before the call. The fixture writes
 * manifest files under the test directory, asserts exact failure messages and fetches the single
 * recorded request. Cases that share one fixture call clearRequests() in between, so each one can
 * insist on exactly one request.
 */
#include "internal/cli/services/services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>

#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// A manifest that passes validation, with one read operation whose header uses a required secret.
// Its exact bytes are the expected upload bodies and the input to the sha256 that validate prints,
// so any edit changes those expectations.
const char* validYAML = R"(id: acme.weather
name: Weather
category: data-finance-services
description: Forecasts.
secrets:
  API_KEY:
    required: true
operations:
  - id: forecast
    name: Forecast
    description: Daily forecast.
    action: read
    execution:
      method: get
      url: https://api.example.com/forecast
      headers:
        Authorization: Bearer ${secret.API_KEY}
    input_schema:
      type: object
)";

// A reply with a service record and a ready config status. Upload and publish with --json echo it
// unchanged, followed by a newline.
const char* mutationReply =
    R"({"data":{"service":{"id":"dsvc_1","service_id":"acme.weather"},"config_status":{"ready":true}}})";

class ServicesTest : public testing::CommandTest {
 protected:
  // Creates parent folders as needed and returns the full path, so the result can be used directly
  // as a command word.
  std::string writeFile(const std::string& name, std::string_view content) {
    const std::string path = dir / name;
    EXPECT_TRUE(writeFileCreatingParents(path, content, 0644, 0755));
    return path;
  }

  // Requires the command to fail with exactly this message. The word list is printed on mismatch
  // so that looped cases can be told apart.
  void fails(const Words& words, const std::string& message) {
    Status status = services(ctx, words);
    ASSERT_FALSE(status) << ::testing::PrintToString(words);
    EXPECT_EQ(status.error().message(), message) << ::testing::PrintToString(words);
  }

  // Expects exactly one recorded request. When none was made it returns an empty record, so later
  // field checks fail instead of reading past the end.
  testing::RecordedRequest onlyRequest() {
    auto requests = platform.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? testing::RecordedRequest{} : requests.back();
  }
};

// The bare group prints its help, and unknown words, including a leading flag, are named in the
// error. The singular "secret" reaches the secrets group, whose message says "secrets".
TEST_F(ServicesTest, GroupHelpAndUnknownWords) {
  ASSERT_TRUE(services(ctx, {}));
  EXPECT_TRUE(out().starts_with("orvanta services\nInspect and publish Orvanta service cards.\n"));
  fails({"lists"}, "unknown services command \"lists\"");
  fails({"--json"}, "unknown services command \"--json\"");
  fails({"env", "get"}, "unknown services env command \"get\"");
  fails({"secret", "unset"}, "unknown services secrets command \"unset\"");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// A subcommand that lacks its required words prints its own help instead of failing. create shows
// the upload help and "secret set" shows the secrets set help.
TEST_F(ServicesTest, SubcommandsWithoutWordsPrintTheirHelp) {
  const std::pair<Words, const char*> cases[] = {
      {{"upload"}, "orvanta services upload\n"},
      {{"create"}, "orvanta services upload\n"},
      {{"update", "dsvc_1"}, "orvanta services update\n"},
      {{"config-status"}, "orvanta services config-status\n"},
      {{"env"}, "orvanta services env\n"},
      {{"secrets"}, "orvanta services secrets\n"},
      {{"env", "set", "dsvc_1"}, "orvanta services env set\n"},
      {{"secret", "set"}, "orvanta services secrets set\n"},
      {{"publish"}, "orvanta services publish\n"},
      {{"validate"}, "orvanta services validate\n"},
      {{"show"}, "orvanta services show\n"},
  };
  for (const auto& [words, title] : cases) {
    // A fresh context for each case keeps output and request counts from carrying over between
    // cases.
    testing::TestContext test;
    ASSERT_TRUE(services(test.ctx, words)) << ::testing::PrintToString(words);
    EXPECT_TRUE(test.out().starts_with(title)) << test.out();
    EXPECT_EQ(test.platform.requestCount(), 0u);
  }
}

TEST_F(ServicesTest, ListPaths) {
  platform.on("GET", "/v1/dynamic-services*", FakeReply(200, R"({"data":[]})"));
  // The limit is trimmed and query-encoded: " 5 " becomes limit=5, and "a b&c" becomes a+b%26c.
  // Without the flag no query is added.
  const std::pair<Words, const char*> cases[] = {
      {{"list"}, "/v1/dynamic-services"},
      {{"list", "--limit", " 5 "}, "/v1/dynamic-services?limit=5"},
      {{"list", "--limit=a b&c"}, "/v1/dynamic-services?limit=a+b%26c"},
  };
  for (const auto& [words, target] : cases) {
    platform.clearRequests();
    ASSERT_TRUE(services(ctx, words));
    EXPECT_EQ(onlyRequest().target, target);
  }
  EXPECT_EQ(out(),
            "No dynamic services uploaded.\nNo dynamic services uploaded.\n"
            "No dynamic services uploaded.\n");
}

// Both upload and its create alias send the manifest bytes exactly as read, trailing comment
// included. Given a directory, the service.yaml is sent rather than the service.json beside it.
TEST_F(ServicesTest, UploadSendsTheFileBytesUnchanged) {
  platform.on("POST", "/v1/dynamic-services", FakeReply(200, mutationReply));
  const std::string yaml = std::string(validYAML) + "# trailing comment\n";
  writeFile("svc/service.yaml", yaml);
  writeFile("svc/service.json", "{}");
  for (const char* word : {"upload", "create"}) {
    platform.clearRequests();
    ASSERT_TRUE(services(ctx, Words{word, "--json", dir / "svc"}));
    testing::RecordedRequest sent = onlyRequest();
    EXPECT_EQ(sent.body, yaml);
    EXPECT_EQ(sent.header("content-type"), "application/json");
  }
  EXPECT_EQ(out(), std::string(mutationReply) + "\n" + mutationReply + "\n");
}

// A config status that is not ready adds a Config table and next-step commands built from the
// record and service ids. With a missing secret, the first step is the secrets set line for it.
TEST_F(ServicesTest, UploadPrintsTheReadyBlock) {
  platform.on("POST", "/v1/dynamic-services",
              FakeReply(200, R"({"data":{"service":{"id":"dsvc_1","service_id":"acme.weather"},
                "config_status":{"ready":false,"items":[{"name":"API_KEY","kind":"secret",
                "scope":"owner_managed","required":true,"status":"missing"}]},"message":"ok"}})"));
  ASSERT_TRUE(services(ctx, Words{"upload", writeFile("service.yml", validYAML)}));
  EXPECT_EQ(out(),
            "Dynamic service ready\n"
            "  record: dsvc_1\n"
            "  service: acme.weather\n"
            "  message: ok\n"
            "  config ready: false\n"
            "Config:\n"
            "  API_KEY                  secret   owner_managed   missing    required=true\n"
            "Next:\n"
            "  orvanta services secrets set dsvc_1 API_KEY --value <secret>\n"
            "  orvanta services config-status dsvc_1\n"
            "  orvanta search 'acme.weather' --scope owned\n"
            "  orvanta call acme.weather --input '{}' --scope owned --json\n");
}

// A number where the id should be fails JSON decoding. A missing path argument and a path that
// does not exist both fail before any request is made.
TEST_F(ServicesTest, UploadRefusesWhatDoesNotDecode) {
  const std::string broken = writeFile("broken.json", R"({"id": 5})");
  Status status = services(ctx, Words{"upload", broken});
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().message().starts_with("decode JSON manifest: "))
      << status.error().message();
  fails({"upload", "--json"}, "service manifest path is required");
  Status missing = services(ctx, Words{"upload", dir / "missing"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("stat manifest path: "))
      << missing.error().message();
  EXPECT_EQ(platform.requestCount(), 0u);
}

// update needs both the id and the manifest path. The id is escaped into the path (":" becomes
// %3A), and an unknown --verbose flag does not stop the call.
TEST_F(ServicesTest, UpdateTakesTwoPositionalWords) {
  const std::string path = writeFile("service.yaml", validYAML);
  fails({"update", "dsvc_1", "--json"},
        "usage: orvanta services update <service-record-id|service-id> <service.yaml|service-dir> "
        "[--json]");
  platform.on("POST", "/v1/dynamic-services/acme%3Aweather/manifest",
              FakeReply(200, R"({"data":{"id":"dsvc_1","service_id":"acme.weather"}})"));
  ASSERT_TRUE(services(ctx, Words{"update", "acme:weather", path, "--verbose"}));
  EXPECT_EQ(onlyRequest().body, validYAML);
  EXPECT_EQ(out(), "Dynamic service updated\n  record: dsvc_1\n  service: acme.weather\n");
}

// config-status escapes the id ("dsvc 1" becomes dsvc%201). publish sends a default visibility
// when none is given and trims the flag value. Flags may come before the id, and a flag's value is
// never taken as the id.
TEST_F(ServicesTest, ConfigStatusAndPublish) {
  platform.on("GET", "/v1/dynamic-services/dsvc%201/config-status",
              FakeReply(200, R"({"data":{"ready":false}})"));
  platform.on("POST", "/v1/dynamic-services/dsvc_1/publish", FakeReply(200, mutationReply));
  ASSERT_TRUE(services(ctx, Words{"config-status", "dsvc 1"}));
  EXPECT_EQ(out(), "Dynamic service config\n  config ready: false\n");
  platform.clearRequests();
  ASSERT_TRUE(services(ctx, Words{"publish", "dsvc_1", "--json"}));
  EXPECT_EQ(onlyRequest().body, R"({"visibility":"tarvel_users"})");
  platform.clearRequests();
  ASSERT_TRUE(services(ctx, Words{"publish", "--visibility", " public ", "dsvc_1", "--json"}));
  EXPECT_EQ(onlyRequest().body, R"({"visibility":"public"})");
  fails({"config-status", "--json"}, "service id is required");
  fails({"publish", "--visibility", "public"}, "service id is required");
}

// One setter case: a name for the test id, the command words, and the expected request path and
// JSON body.
struct SetterCase {
  const char* name;
  Words words;
  const char* target;
  const char* body;
};

// Lets gtest show a case by its name instead of dumping its fields.
void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

class ServicesSetterTest : public ServicesTest, public ::testing::WithParamInterface<SetterCase> {};

// The word "@file" is replaced by the path of a file with leading blanks, an inner line break and
// trailing CRLF blank lines. Every case's value contains "s3cr3t", so one search of the output
// covers all cases.
TEST_P(ServicesSetterTest, SendsTheValueAndNeverPrintsIt) {
  const SetterCase& c = GetParam();
  writeFile("value.txt", "  s3cr3t-from-file\nline two\r\n\r\n");
  Words words = c.words;
  for (std::string& word : words) {
    if (word == "@file") word = dir / "value.txt";
  }
  const char* reply = R"({"data":{"service":{"id":"dsvc_1"},"config_status":{"ready":true,
    "items":[{"name":"API_KEY","kind":"secret","scope":"owner_managed","required":true,"status":"set"}]}}})";
  platform.on("PUT", c.target, FakeReply(200, reply));
  ASSERT_TRUE(services(ctx, words));
  testing::RecordedRequest sent = onlyRequest();
  EXPECT_EQ(sent.target, c.target);
  EXPECT_EQ(sent.body, c.body);
  EXPECT_EQ(out().find("s3cr3t"), std::string::npos) << out();
  EXPECT_EQ(err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ServicesSetterTest,
    ::testing::Values(SetterCase{"FlagBeatsPositional",
                                 {"secrets", "set", "dsvc_1", "API_KEY", "positional", "--value",
                                  " s3cr3t-flag "},
                                 "/v1/dynamic-services/dsvc_1/secrets/API_KEY",
                                 R"({"value":"s3cr3t-flag"})"},
                      SetterCase{"PositionalValue",
                                 {"env", "set", "dsvc_1", "BASE_URL", "https://s3cr3t.example"},
                                 "/v1/dynamic-services/dsvc_1/env/BASE_URL",
                                 R"({"value":"https://s3cr3t.example"})"},
                      SetterCase{"FileKeepsInnerBreaksAndLeadingBlanks",
                                 {"secret", "set", "dsvc_1", "API_KEY", "--value-file", "@file"},
                                 "/v1/dynamic-services/dsvc_1/secrets/API_KEY",
                                 R"({"value":"  s3cr3t-from-file\nline two"})"},
                      SetterCase{"ScopeComesFirst",
                                 {"secrets", "set", "dsvc_1", "API_KEY", "--value=s3cr3t",
                                  "--scope", "caller_byok"},
                                 "/v1/dynamic-services/dsvc_1/secrets/API_KEY",
                                 R"({"scope":"caller_byok","value":"s3cr3t"})"},
                      SetterCase{"IdsAreEscaped",
                                 {"env", "set", "svc:a/b", "MY KEY", "s3cr3t<&>"},
                                 "/v1/dynamic-services/svc%3Aa%2Fb/env/MY%20KEY",
                                 R"({"value":"s3cr3t\u003c\u0026\u003e"})"}),
    [](const auto& test) { return std::string(test.param.name); });

// Every one of these fails before any request and prints nothing. A word starting with "-" is not
// taken as a value. Only spaces, or a file holding only line breaks, counts as no value. Giving
// both sources is refused, and a directory as the value file fails to read.
TEST_F(ServicesTest, SetterValueErrors) {
  writeFile("breaks.txt", "\r\n\n");
  const std::string usage =
      " set <service-id> <name> [value|--value value|--value-file path] "
      "[--scope owner_managed|caller_byok|platform_managed] [--json]";
  fails({"env", "set", "dsvc_1", "--json"}, "usage: orvanta services env" + usage);
  fails({"secrets", "set", "--value", "s3cr3t", "dsvc_1"},
        "usage: orvanta services secrets" + usage);
  fails({"secrets", "set", "dsvc_1", "K", "-s3cr3t"}, "config value is required");
  fails({"secrets", "set", "dsvc_1", "K", "--value", "   "}, "config value is required");
  fails({"secrets", "set", "dsvc_1", "K", "--value-file", dir / "breaks.txt"},
        "config value is required");
  fails({"secrets", "set", "dsvc_1", "K", "--value", "s3cr3t", "--value-file", dir / "breaks.txt"},
        "use either --value or --value-file, not both");
  Status unreadable =
      services(ctx, Words{"secrets", "set", "dsvc_1", "K", "--value-file", dir.path()});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().message().starts_with("read --value-file: "));
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// A value file holding only a line break yields no value, so the positional word is used instead
// of failing. A reply without a config status prints only the short confirmation.
TEST_F(ServicesTest, FileValueIsUsedBeforeThePositionalWord) {
  writeFile("breaks.txt", "\n");
  platform.on("PUT", "/v1/dynamic-services/d/env/K", FakeReply(200, R"({"data":{}})"));
  ASSERT_TRUE(
      services(ctx, Words{"env", "set", "d", "K", "fallback", "--value-file", dir / "breaks.txt"}));
  EXPECT_EQ(onlyRequest().body, R"({"value":"fallback"})");
  EXPECT_EQ(out(), "Env configured\n");
}

// validate makes no request. The report shows the defaults (private visibility, first operation as
// default), the sha256 of the exact file bytes, the tool id and upper-cased method, and a warning
// about the owner-managed secret.
TEST_F(ServicesTest, ValidatePrintsTheReportOfAValidManifest) {
  const std::string path = writeFile("svc/service.yaml", validYAML);
  ASSERT_TRUE(services(ctx, Words{"validate", dir / "svc"}));
  EXPECT_EQ(
      out(),
      "Service manifest valid\n"
      "  id: acme.weather\n"
      "  name: Weather\n"
      "  category: data-finance-services\n"
      "  visibility: private\n"
      "  default operation: forecast\n"
      "  sha256: " +
          sha256Hex(validYAML) +
          "\n"
          "Operations:\n"
          "  acme.weather.forecast            read     GET https://api.example.com/forecast\n"
          "Warnings:\n"
          "  owner-managed upstream secrets should set pricing, quota, and owner cost acceptance "
          "before public publish\n");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// A directory holding only service.json is decoded as JSON. With no method given, the operation
// defaults to POST. The --json report adds a draft approval status and an execution reference
// template.
TEST_F(ServicesTest, ValidateDecodesAFoundFileByItsOwnName) {
  const std::string json =
      R"({"id":"a","name":"A","category":"data-finance-services","description":"d",
          "operations":[{"id":"op","name":"Op","description":"d","action":"invoke",
          "execution":{"url":"https://a.example/x"},"input_schema":{"type":"object"}}]})";
  writeFile("jsondir/service.json", json);
  ASSERT_TRUE(services(ctx, Words{"validate", "--json", dir / "jsondir"}));
  EXPECT_EQ(
      out(),
      R"({"data":{"id":"a","name":"A","category":"data-finance-services","visibility":"private",)"
      R"("approval_status":"draft","default_operation":"op","manifest_sha256":")" +
          sha256Hex(json) +
          R"(","operations":[{"id":"op","action":"invoke","method":"POST",)"
          R"("url":"https://a.example/x","tool_id":"a.op",)"
          R"("execution_ref":"dynamic_http_service:{record_id}#op"}]},"success":true})"
          "\n");
}

// All broken rules are reported together, one per line, in a single error, and nothing is printed.
TEST_F(ServicesTest, ValidateFailsWithEveryRuleAndPrintsNothing) {
  const std::string path = writeFile("bad.yaml", "id: Bad\nname: x\n");
  fails({"validate", path},
        "id \"Bad\" must be a lower-case owner-scoped slug without colon or slash\n"
        "description is required\n"
        "category \"\" is not a valid Kelbrin category\n"
        "at least one operation is required");
  fails({"validate", "--json"}, "service manifest path is required");
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace orvanta::cli
