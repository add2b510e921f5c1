/*
 * Tests the dynamic-service renderers against hand-written reply strings. They check exact text
 * blocks for upload, update, config mutation, config status, list and validation, and the replies
 * that must give nullopt. They also check the shell quoting of values taken from the reply, and
 * the printers' fallbacks through a captured console. recordJSON and recordRows are the shared
 * record and the rows it renders to.
 */
#include "internal/cli/services/services_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// Carries members that the record rows never show, such as owner_account_id and manifest, and a
// null updated_at, to show that those are accepted.
const char* recordJSON =
    R"({"id":"dsvc_123","service_id":"acme.weather","owner_account_id":"acc_1","name":"Weather",
        "category":"data-finance-services","description":"d","visibility":"private",
        "approval_status":"draft","manifest":{"id":"acme.weather"},"manifest_hash":"abc123",
        "created_at":"2026-01-02T03:04:05Z","updated_at":null})";

// Wraps a record and a config_status text in the upload reply shape; message defaults to "stored".
std::string mutationReply(const std::string& configStatus, const std::string& message = "stored") {
  return std::string(R"({"data":{"service":)") + recordJSON + R"(,"config_status":)" +
         configStatus + R"(,"message":")" + message + R"("}})";
}

// The six rows writeDynamicServiceRecord renders for recordJSON, each ending in a newline.
const char* recordRows =
    "  record: dsvc_123\n"
    "  service: acme.weather\n"
    "  category: data-finance-services\n"
    "  visibility: private\n"
    "  approval: draft\n"
    "  manifest sha256: abc123\n";

// Two missing items get hints; the set item and the item of kind "Secret" get none, yet all four
// appear in the Config table.
TEST(ServicesOutputTest, ReadyBlockWithMissingConfiguration) {
  const std::string reply = mutationReply(R"({"service_id":"acme.weather","ready":false,"items":[
      {"name":"BASE_URL","kind":"env","scope":"","required":true,"status":"missing"},
      {"name":"API_KEY","kind":"secret","scope":"owner_managed","required":true,"status":"missing"},
      {"name":"REGION","kind":"env","scope":"","required":false,"status":"set"},
      {"name":"OTHER","kind":"Secret","scope":"","required":false,"status":"missing"}]})");
  EXPECT_EQ(formatDynamicServiceMutationResponse(reply),
            std::string("Dynamic service ready\n") + recordRows +
                "  message: stored\n"
                "  config ready: false\n"
                "Config:\n"
                "  BASE_URL                 env                      missing    required=true\n"
                "  API_KEY                  secret   owner_managed   missing    required=true\n"
                "  REGION                   env                      set        required=false\n"
                "  OTHER                    Secret                   missing    required=false\n"
                "Next:\n"
                "  orvanta services env set dsvc_123 BASE_URL <value>\n"
                "  orvanta services secrets set dsvc_123 API_KEY --value <secret>\n"
                "  orvanta services config-status dsvc_123\n"
                "  orvanta search 'acme.weather' --scope owned\n"
                "  orvanta call acme.weather --input '{}' --scope owned --json");
}

TEST(ServicesOutputTest, ReadyBlockWithoutItemsStillListsTheNextCommands) {
  // A blank message and an empty item list remove the message row, the readiness row and the
  // Config block, leaving only the three fixed Next commands.
  const std::string reply = mutationReply(R"({"ready":true,"items":[]})", " ");
  EXPECT_EQ(formatDynamicServiceMutationResponse(reply),
            std::string("Dynamic service ready\n") + recordRows +
                "Next:\n"
                "  orvanta services config-status dsvc_123\n"
                "  orvanta search 'acme.weather' --scope owned\n"
                "  orvanta call acme.weather --input '{}' --scope owned --json");
}

// The record id, the service id and the item name all come from the reply and contain spaces or
// shell characters.
TEST(ServicesOutputTest, HintsQuoteWhatTheReplyControls) {
  const char* reply = R"json({"data":{"service":{"id":"rec $(x)","service_id":"it's; rm"},
    "config_status":{"ready":false,"items":[{"name":"A B","kind":"env","status":"missing"}]}}})json";
  std::optional<std::string> text = formatDynamicServiceMutationResponse(reply);
  ASSERT_TRUE(text);
  // The single quote in the service id is closed, escaped in double quotes and reopened, so the
  // shell reads the text literally.
  EXPECT_NE(text->find("Next:\n"
                       "  orvanta services env set 'rec $(x)' 'A B' <value>\n"
                       "  orvanta services config-status 'rec $(x)'\n"
                       "  orvanta search 'it'\"'\"'s; rm' --scope owned\n"
                       "  orvanta call 'it'\"'\"'s; rm' --input '{}' --scope owned --json"),
            std::string::npos)
      << *text;
  // A record with an id but no service id is still recognised, and search is given an explicitly
  // empty quoted word.
  const char* emptyServiceID = R"({"data":{"service":{"id":"r"}}})";
  text = formatDynamicServiceMutationResponse(emptyServiceID);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("  orvanta search '' --scope owned\n"), std::string::npos) << *text;
}

TEST(ServicesOutputTest, MutationRepliesThatAreNotRecognised) {
  // In order: an empty id, null data, a created_at that is not a timestamp, a ready that is not a
  // boolean, and text that is not JSON.
  for (const char* reply :
       {R"({"data":{"service":{"id":""}}})", R"({"data":null})",
        R"({"data":{"service":{"id":"x","created_at":"soon"}}})",
        R"({"data":{"service":{"id":"x"},"config_status":{"ready":"no"}}})", "plain"}) {
    EXPECT_EQ(formatDynamicServiceMutationResponse(reply), std::nullopt) << reply;
  }
}

TEST(ServicesOutputTest, UpdateBlockFallsBackToTheReadyBlock) {
  const std::string rows = recordRows;
  // The expected text drops the last newline of recordRows because the formatter trims trailing
  // newlines.
  EXPECT_EQ(formatDynamicServiceUpdateResponse(std::string(R"({"data":)") + recordJSON + "}"),
            "Dynamic service updated\n" + rows.substr(0, rows.size() - 1));
  std::optional<std::string> fallback =
      formatDynamicServiceUpdateResponse(mutationReply(R"({"ready":true})"));
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(fallback->starts_with("Dynamic service ready\n")) << *fallback;
  // An empty id in a record reply also reaches the upload formatter, which rejects it.
  EXPECT_EQ(formatDynamicServiceUpdateResponse(R"({"data":{"id":""}})"), std::nullopt);
}

TEST(ServicesOutputTest, ConfigMutationShowsOnlyTheReadiness) {
  const std::string withItems = mutationReply(
      R"({"ready":true,"items":[{"name":"K","kind":"secret","scope":"caller_byok","required":false,"status":"set"}]})");
  // Only the header and the readiness block are expected; the record and Next lines of the upload
  // block are absent.
  EXPECT_EQ(formatDynamicServiceConfigMutationResponse(withItems, configKind::secrets),
            "Secret configured\n"
            "  config ready: true\n"
            "Config:\n"
            "  K                        secret   caller_byok     set        required=false");
  // Empty data still gives a header, with no readiness row because there are no items.
  EXPECT_EQ(formatDynamicServiceConfigMutationResponse(R"({"data":{}})", configKind::env),
            "Env configured");
  // A message of the wrong type makes the whole reply unrecognised.
  EXPECT_EQ(
      formatDynamicServiceConfigMutationResponse(R"({"data":{"message":3}})", configKind::env),
      std::nullopt);
}

TEST(ServicesOutputTest, ConfigStatusBlock) {
  EXPECT_EQ(formatDynamicServiceConfigStatusResponse(R"({"data":{"service_id":"s","ready":true}})"),
            "Dynamic service config\n  config ready: true");
  // items as an object instead of an array is not recognised.
  EXPECT_EQ(formatDynamicServiceConfigStatusResponse(R"({"data":{"items":{}}})"), std::nullopt);
}

TEST(ServicesOutputTest, ListTable) {
  const std::string reply =
      std::string(R"({"data":[)") + recordJSON + R"(,{"id":"dsvc_2","name":"Second"}]})";
  EXPECT_EQ(formatDynamicServiceListResponse(reply),
            "RECORD                 SERVICE                        CATEGORY                   "
            "VISIBILITY     NAME\n"
            "dsvc_123               acme.weather                   data-finance-services      "
            "private        Weather\n"
            "dsvc_2                                                                          "
            "                Second");
  // All four replies count as an empty list.
  for (const char* empty : {R"({"data":[]})", R"({"data":null})", "{}", "null"}) {
    EXPECT_EQ(formatDynamicServiceListResponse(empty), "No dynamic services uploaded.") << empty;
  }
  // A wrongly typed member nested inside a record's manifest rejects the whole list.
  EXPECT_EQ(formatDynamicServiceListResponse(R"({"data":[{"manifest":{"operations":{}}}]})"),
            std::nullopt);
}

TEST(ServicesOutputTest, ValidationReportBlock) {
  dynamicservice::ValidationReport report;
  report.id = "acme.weather";
  report.name = "Weather";
  report.category = "data-finance-services";
  report.visibility = "private";
  report.approval_status = "draft";
  report.default_operation = "forecast";
  report.manifest_sha256 = "ff00";
  // Only the tool id, action, method and URL of the operation are shown; approval_status is set
  // but not printed.
  report.operations = {{"forecast", "read", "GET", "https://api.example/f", "acme.weather.forecast",
                        "dynamic_http_service:{record_id}#forecast"}};
  report.warnings = {"owner-managed upstream secrets should set pricing"};
  EXPECT_EQ(formatServiceValidationReport(report),
            "Service manifest valid\n"
            "  id: acme.weather\n"
            "  name: Weather\n"
            "  category: data-finance-services\n"
            "  visibility: private\n"
            "  default operation: forecast\n"
            "  sha256: ff00\n"
            "Operations:\n"
            "  acme.weather.forecast            read     GET https://api.example/f\n"
            "Warnings:\n"
            "  owner-managed upstream secrets should set pricing");
  // A default report gives only the header, because blank fields and empty sections are all left
  // out.
  EXPECT_EQ(formatServiceValidationReport({}), "Service manifest valid");
}

// Data that is an array cannot be read as the mutation shape, so text mode pretty-prints it;
// --json prints it compact as received; text that is not JSON is printed unchanged.
TEST(ServicesOutputTest, PrintersFallBackToTheReply) {
  CapturedConsole console;
  printDynamicServiceConfigMutationResponse(console, R"({"data":[1]})", false, configKind::env);
  printDynamicServiceConfigMutationResponse(console, R"({"data":[1]})", true, configKind::env);
  printDynamicServiceListResponse(console, "oops", false);
  EXPECT_EQ(console.stdoutText(), "{\n  \"data\": [\n    1\n  ]\n}\n{\"data\":[1]}\noops\n");
}

}  // namespace
}  // namespace orvanta::cli
