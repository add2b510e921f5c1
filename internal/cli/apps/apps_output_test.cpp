/*
 * Pins the exact text of the three app renderers: column padding and overflow, approval and
 * handoff sublines, lists taken from inside or beside their parent, and the web binding line. Also
 * checks that bodies missing their key id, or holding a mistyped field, are not recognised by any
 * renderer.
 */
#include "internal/cli/apps/apps_output.h"

#include <gtest/gtest.h>

namespace orvanta::cli {
namespace {

TEST(AppsOutputTest, APISurfaceWithEndpoints) {
  // The base_url carries surrounding spaces, and the second endpoint id (31 chars) is longer than
  // its 24-column width.
  auto text = formatAppAPIManifestResponse(R"({"data":{"surface":{
    "app_id":"app_1","visibility":"public","status":"active","base_url":" https://a.example ",
    "description":"Notes",
    "endpoints":[
      {"endpoint_id":"create-note","name":"Create","method":"POST","path":"/api/notes",
       "description":"Adds a note."},
      {"endpoint_id":"a-very-long-endpoint-identifier","method":"DELETE","path":"/api/x"}]}}})");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "App API app_1 active\n"
            "  visibility: public\n"
            "  base_url: https://a.example\n"
            "  description: Notes\n"
            "Endpoints:\n"
            "  create-note              POST   /api/notes\n"
            "    Adds a note.\n"
            "  a-very-long-endpoint-identifier DELETE /api/x");
}

TEST(AppsOutputTest, APIEndpointsBesideTheSurfaceAreShownToo) {
  // The surface has no endpoints of its own, so the list beside it in `data` is the one rendered.
  auto text = formatAppAPIManifestResponse(
      R"({"data":{"surface":{"app_id":"app_1"},"endpoints":[{"endpoint_id":"e","method":"GET","path":"/"}]}})");
  ASSERT_TRUE(text);
  // Empty status, visibility, base_url and description leave only the title, and the title keeps
  // its trailing space.
  EXPECT_EQ(*text, "App API app_1 \nEndpoints:\n  e                        GET    /");
}

TEST(AppsOutputTest, CommandListWithSublines) {
  // The second command has no name and no approval or handoff, so its row ends in padding and has
  // no sublines.
  auto text = formatAppCommandsResponse(R"({"data":{"app":{"id":"app_1","name":"Notes","commands":[
    {"id":"notes.create","name":"Create note","visibility":"public","status":"active",
     "approval_status":"approved","requires_handoff":true},
    {"id":"notes.list","visibility":"private","status":"draft"}]}}})");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "App commands app_1\n"
            "  notes.create                 public         active     Create note\n"
            "    approval: approved\n"
            "    handoff: yes\n"
            "  notes.list                   private        draft      ");
}

TEST(AppsOutputTest, EmptyCommandListLeavesTheTitle) {
  // An empty nested list and an empty list beside it leave only the title line.
  EXPECT_EQ(formatAppCommandsResponse(R"({"data":{"app":{"id":"app_1"},"commands":[]}})"),
            "App commands app_1");
  // The id "c" and the empty visibility both fill their padded columns (28+1 and 14+1) before
  // "on".
  EXPECT_EQ(formatAppCommandsResponse(
                R"({"data":{"app":{"id":"app_1"},"commands":[{"id":"c","status":"on"}]}})"),
            "App commands app_1\n  c                                           on         ");
}

TEST(AppsOutputTest, OneCommand) {
  auto text = formatAppCommandResponse(R"({"data":{"command":{
    "id":"notes.create","name":"Create note","description":"Adds a note.","visibility":"public",
    "status":"active","approval_status":"pending","requires_handoff":true,
    "web_binding":{"url":"https://app.example/notes","mode":"redirect"}}}})");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "Create note\n"
            "  id: notes.create\n"
            "  description: Adds a note.\n"
            "  visibility: public\n"
            "  status: active\n"
            "  approval: pending\n"
            "  handoff: yes\n"
            "  web: map[mode:redirect url:https://app.example/notes]");
  // With no name the title line is empty, and an empty `web_binding` object adds no web line.
  EXPECT_EQ(formatAppCommandResponse(R"({"data":{"command":{"id":"c","web_binding":{}}}})"),
            "\n  id: c");
}

TEST(AppsOutputTest, RepliesWithoutTheirKeyIDOrOfAnotherShapeAreNotRecognised) {
  // Every body is offered to all three renderers, and none may answer text. This covers invalid
  // JSON, a null `data`, missing ids and single fields of the wrong type.
  const char* bodies[] = {
      "not json",
      R"({"data":null})",
      R"({"data":{"surface":{"status":"active"}}})",
      R"({"data":{"surface":{"app_id":1}}})",
      R"({"data":{"app":{"name":"x"}}})",
      R"({"data":{"app":{"id":"a","commands":[{"requires_handoff":"yes"}]}}})",
      R"({"data":{"command":{"name":"x"}}})",
      R"({"data":{"command":{"id":"c","web_binding":"redirect"}}})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(formatAppAPIManifestResponse(body));
    EXPECT_FALSE(formatAppCommandsResponse(body));
    EXPECT_FALSE(formatAppCommandResponse(body));
  }
}

}  // namespace
}  // namespace orvanta::cli
