/*
 * Checks formatSitePublishResponse against whole expected blocks: a full reply with config items,
 * a reply with only the basic service fields, and replies that must be refused. Each expected
 * string fixes the field order, the two-space indentation, the config table's columns and the
 * quoting of the "Next" commands. Any change to the layout in sites_output.cpp has to be mirrored
 * here line for line.
 */
#include "internal/cli/services/sites_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvanta::cli {
namespace {

// The service name carries a shell command substitution. The expected search line proves that it
// is single-quoted, so pasting the line would run nothing.
TEST(SitesOutputTest, PublishedBlock) {
  const char* reply = R"json({"data":{"service":{"id":"dsvc_7","service_id":"site.shop.example",
    "name":"Shop $(rm -rf ~)","category":"app-project-backends","visibility":"tarvel_users",
    "approval_status":"draft","manifest_hash":"h1"},
    "config_status":{"ready":true,"items":[{"name":"TARVEL_SITE_SIGNING_SECRET","kind":"secret",
      "scope":"owner_managed","required":true,"status":"set"}]},
    "site_url":"https://shop.example","manifest_url":"https://shop.example/.well-known/kelbrin.json",
    "site_manifest_sha256":"abc","site_signing_secret_once":"tarvel_site_once",
    "site_signing_secret_status":"generated","message":"Published."}})json";
  // The service record's own lines come first (record, service, category, visibility, approval,
  // manifest sha256). The site fields follow, then a blank line and the config status, and the
  // Next lines close the block without a final newline.
  EXPECT_EQ(formatSitePublishResponse(reply),
            "Tarvel Site published\n"
            "  record: dsvc_7\n"
            "  service: site.shop.example\n"
            "  category: app-project-backends\n"
            "  visibility: tarvel_users\n"
            "  approval: draft\n"
            "  manifest sha256: h1\n"
            "  site: https://shop.example\n"
            "  manifest: https://shop.example/.well-known/kelbrin.json\n"
            "  site sha256: abc\n"
            "  signing secret status: generated\n"
            "  signing secret (save now): tarvel_site_once\n"
            "  note: Published.\n"
            "\n"
            "  config ready: true\n"
            "Config:\n"
            "  TARVEL_SITE_SIGNING_SECRET secret   owner_managed   set        required=true\n"
            "\n"
            "Next:\n"
            "  orvanta search 'Shop $(rm -rf ~)' --scope owned\n"
            "  orvanta call site.shop.example --input '{}' --json");
}

// Only id, service_id and name are given, and the message is empty. Every other field line, the
// note and the config block are dropped, leaving the header, two record lines and the next steps.
TEST(SitesOutputTest, PublishedBlockWithoutOneTimeSecret) {
  const char* reply =
      R"({"data":{"service":{"id":"dsvc_7","service_id":"site.a","name":"A"},"message":""}})";
  EXPECT_EQ(formatSitePublishResponse(reply),
            "Tarvel Site published\n"
            "  record: dsvc_7\n"
            "  service: site.a\n"
            "\n"
            "Next:\n"
            "  orvanta search 'A' --scope owned\n"
            "  orvanta call site.a --input '{}' --json");
}

// Each reply fails in a different way: an empty record id, null data, a site_url that is a number,
// a config item whose required is a string, and a body that is not JSON at all.
TEST(SitesOutputTest, RepliesThatAreNotRecognised) {
  for (const char* reply :
       {R"({"data":{"service":{"id":""}}})", R"({"data":null})",
        R"({"data":{"service":{"id":"x"},"site_url":1}})",
        R"({"data":{"service":{"id":"x"},"config_status":{"items":[{"required":"yes"}]}}})",
        "<html>"}) {
    // The reply is streamed into the failure message so a failing case names itself.
    EXPECT_EQ(formatSitePublishResponse(reply), std::nullopt) << reply;
  }
}

}  // namespace
}  // namespace orvanta::cli
