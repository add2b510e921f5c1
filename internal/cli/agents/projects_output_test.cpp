#include "internal/cli/agents/projects_output.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/scoped_time_zone.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// A padded table cell followed by the blank that separates it from the next.
std::string cell(std::string_view text, std::size_t width) {
  return std::string(text) + std::string(width > text.size() ? width - text.size() : 0, ' ') + " ";
}

class ProjectsOutputTest : public ::testing::Test {
 protected:
  testing::ScopedTimeZone zone_{"XST-2"};  // two hours east of UTC
};

TEST_F(ProjectsOutputTest, ListsEmptyOrNotLists) {
  EXPECT_EQ(formatProjectsResponse(R"({"data":[]})"), "No projects.");
  EXPECT_EQ(formatProjectUsersResponse(R"({"data":[]})"), "No project auth users.");
  for (const char* body : {R"({"data":null})", "{}", R"({"data":{"id":"p1"}})",
                           R"({"data":[{"id":5}]})", "[]", "not json"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(formatProjectsResponse(body));
    EXPECT_FALSE(formatProjectUsersResponse(body));
  }
  EXPECT_FALSE(formatProjectsResponse(R"({"data":[{"id":"p","auth":{"methods":"a"}}]})"));
  EXPECT_FALSE(formatProjectUsersResponse(R"({"data":[{"id":"u","email_verified":1}]})"));
}

TEST_F(ProjectsOutputTest, ProjectsTable) {
  const std::string body = R"({"data":[
    {"id":"proj_1","name":"A project name over 22 bytes","status":"active",
     "database":{"engine":"postgres"},"auth":{"methods":["email_password","magic_link"]},
     "created_at":"2026-03-01T10:05:09Z"},
    {"id":"proj_2","created_at":"yesterday at noon, roughly"}]})";
  auto text = formatProjectsResponse(body);
  ASSERT_TRUE(text);
  // "%-28s %-22s %-10s %-12s %-12s %s"
  EXPECT_EQ(*text, cell("PROJECT", 28) + cell("NAME", 22) + cell("STATUS", 10) + cell("DB", 12) +
                       cell("AUTH", 12) + "CREATED\n" + cell("proj_1", 28) +
                       cell("A project name over...", 22) + cell("active", 10) +
                       cell("postgres", 12) + "email_password,magic_link 2026-03-01 12:05\n" +
                       cell("proj_2", 28) + cell("", 22) + cell("", 10) + cell("", 12) +
                       cell("", 12) + "yesterday at noo");
}

TEST_F(ProjectsOutputTest, OneProject) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{"id":"p1","name":"Demo","slug":"demo","status":"active",
          "database":{"id":"db1","engine":"postgres"},
          "auth":{"id":"realm1","methods":["email_password","magic_link"]}}})",
       "Project\n  project: p1\n  name: Demo\n  slug: demo\n  status: active\n"
       "  database: db1 (postgres)\n  auth: realm1 (email_password,magic_link)\n"
       "Next:\n  orvanta projects database p1\n  orvanta projects auth p1\n"
       "  orvanta projects users p1"},
      {R"({"data":{"id":"p2"}})",
       "Project\n  project: p2\n  database: ()\n  auth: ()\n"
       "Next:\n  orvanta projects database p2\n  orvanta projects auth p2\n"
       "  orvanta projects users p2"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(formatProjectResponse(body), expected);
  for (const char* body : {R"({"data":{"name":"no id"}})", R"({"data":{"id":"p","auth":[]}})",
                           R"({"data":[]})", R"({"project":{"id":"p"}})"}) {
    EXPECT_FALSE(formatProjectResponse(body)) << body;
  }
}

TEST_F(ProjectsOutputTest, DatabaseBlockLeavesTheHintOut) {
  const std::string body = R"({"data":{"id":"db1","name":"main","engine":"postgres",
    "provider":"neon","status":"ready","region":"eu","redacted_uri":"postgres://u:***@h/db",
    "secret_ref":"sec_1","connection_hint":{"host":"h","password":"hunter2"}}})";
  EXPECT_EQ(formatProjectDatabaseResponse(body),
            "Project database\n  database: db1\n  name: main\n  engine: postgres\n"
            "  provider: neon\n  status: ready\n  region: eu\n"
            "  uri: postgres://u:***@h/db\n  secret ref: sec_1");
  EXPECT_FALSE(
      formatProjectDatabaseResponse(R"({"data":{"id":"db1","connection_hint":{"port":5432}}})"));
  EXPECT_FALSE(formatProjectDatabaseResponse(R"({"data":{"id":"db1","connection_hint":"h"}})"));
  EXPECT_FALSE(formatProjectDatabaseResponse(R"({"data":{"engine":"postgres"}})"));
}

TEST_F(ProjectsOutputTest, RealmAndUsers) {
  EXPECT_EQ(
      formatProjectAuthResponse(
          R"({"data":{"id":"realm1","issuer":"https://i","methods":["email_password","magic_link"],"status":"on"}})"),
      "Project auth\n  realm: realm1\n  issuer: https://i\n"
      "  methods: email_password,magic_link\n  status: on");
  EXPECT_FALSE(formatProjectAuthResponse(R"({"data":{"id":"r","methods":[1]}})"));

  EXPECT_EQ(formatProjectUserResponse(R"({"data":{"id":"u1","email":"a@b.c"}})"),
            "Project auth user\n  user: u1\n  email: a@b.c\n  verified: false");
  EXPECT_EQ(formatProjectUserResponse(R"({"data":{"id":"u1","email_verified":true}})"),
            "Project auth user\n  user: u1\n  verified: true");
  EXPECT_FALSE(formatProjectUserResponse(R"({"data":{"id":"u1","email_verified":"yes"}})"));

  const std::string email31 = "abcdefghijklmnopqrstuvwx@ex.com";  // 31 bytes
  ASSERT_EQ(email31.size(), 31u);
  auto table =
      formatProjectUsersResponse(R"({"data":[{"id":"u1","email":")" + email31 +
                                 R"(","status":"active","created_at":"2026-03-01T23:30:00.5+00:00"},
          {"id":"u2","email_verified":true}]})");
  ASSERT_TRUE(table);
  // "%-28s %-30s %-10s %-8s %s"
  EXPECT_EQ(*table, cell("USER", 28) + cell("EMAIL", 30) + cell("STATUS", 10) +
                        cell("VERIFIED", 8) + "CREATED\n" + cell("u1", 28) +
                        cell("abcdefghijklmnopqrstuvwx@ex...", 30) + cell("active", 10) +
                        cell("false", 8) + "2026-03-02 01:30\n" + cell("u2", 28) + cell("", 30) +
                        cell("", 10) + cell("true", 8));
}

TEST_F(ProjectsOutputTest, PrintFunctionsChooseRawTextOrReindented) {
  CapturedConsole console;
  printProjectResponse(console, R"( {"data":{"id":"p"}} )", true);
  printProjectUserResponse(console, R"({"data":{"id":"u"}})", false);
  printProjectsResponse(console, R"({"data":null})", false);
  printProjectDatabaseResponse(console, R"({"data":{"id":"db1","connection_hint":{"port":5432}}})",
                               false);
  printPrettyOrJSON(console, R"({"rows":[]})", false);
  printPrettyOrJSON(console, R"( {"rows":[]} )", true);
  EXPECT_EQ(console.stdoutText(),
            " {\"data\":{\"id\":\"p\"}} \n"
            "Project auth user\n  user: u\n  verified: false\n"
            "{\n  \"data\": null\n}\n"
            "{\n  \"data\": {\n    \"id\": \"db1\",\n    \"connection_hint\": {\n"
            "      \"port\": 5432\n    }\n  }\n}\n"
            "{\n  \"rows\": []\n}\n"
            " {\"rows\":[]} \n");
}

}  // namespace
}  // namespace orvanta::cli
