#include "internal/cli/agents/projects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "internal/support/files.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// The three handlers by their command word.
Status runFamily(Context& ctx, const Words& words) {
  Args rest = Args(words).subspan(1);
  if (words[0] == "projects") return projects(ctx, rest);
  if (words[0] == "db") return db(ctx, rest);
  return auth(ctx, rest);
}

class ProjectsTest : public testing::CommandTest {
 protected:
  // Every request of these methods below /v1/projects gets the same reply.
  void answerProjectRequests(std::initializer_list<const char*> methods) {
    for (const char* method : methods) {
      platform.on(method, "/v1/projects*", FakeReply(200, R"({"data":{"id":"x"}})"));
    }
  }

  // The one request of the command, or a failure.
  testing::RecordedRequest onlyRequest() {
    auto requests = platform.requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? testing::RecordedRequest{} : requests[0];
  }

  void expectRefused(const Words& words, const std::string& error) {
    SCOPED_TRACE(::testing::PrintToString(words));
    Status status = runFamily(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
};

TEST_F(ProjectsTest, DeletionsNeedConfirmationAfterTheID) {
  const char* const projectsDelete =
      "usage: orvanta projects delete <project-id> --confirm [--json]";
  const char* const dbDelete = "usage: orvanta db delete <project-id> --confirm [--json]";
  const std::pair<Words, const char*> cases[] = {
      {{"projects", "delete"}, projectsDelete},
      {{"projects", "delete", "p1"}, projectsDelete},
      {{"projects", "delete", "--confirm"}, projectsDelete},
      {{"projects", "delete", "p1", "--CONFIRM"}, projectsDelete},
      {{"projects", "delete", "p1", "--confirm=true"}, projectsDelete},
      {{"projects", "delete", "", "--confirm"}, projectsDelete},
      {{"db", "delete"}, dbDelete},
      {{"db", "delete", "p1", "--json"}, dbDelete},
      {{"db", "delete", "--confirm", "p1"}, dbDelete},
      {{"db", "delete", "p1", "--CONFIRM"}, dbDelete},
  };
  for (const auto& [words, error] : cases) expectRefused(words, error);
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

TEST_F(ProjectsTest, ConfirmedDeletions) {
  platform.on("DELETE", "/v1/projects/p1", FakeReply(200, R"({"data":{"id":"p1"}})"));
  ASSERT_TRUE(projects(ctx, Words{"delete", "p1", "--confirm"}));
  auto request = onlyRequest();
  EXPECT_EQ(request.method, "DELETE");
  EXPECT_EQ(request.target, "/v1/projects/p1");
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(out(),
            "Project\n  project: p1\n  database: ()\n  auth: ()\nNext:\n"
            "  orvanta projects database p1\n  orvanta projects auth p1\n"
            "  orvanta projects users p1\n");

  const std::string reply = R"( {"data":{"deleted":true}} )";
  platform.on("DELETE", "/v1/projects/p1/database", FakeReply(200, reply));
  platform.clearRequests();
  ASSERT_TRUE(db(ctx, Words{"delete", "p1", "--json", "--confirm"}));
  EXPECT_EQ(onlyRequest().target, "/v1/projects/p1/database");
  ASSERT_TRUE(db(ctx, Words{"delete", "p1", "--confirm"}));
  EXPECT_EQ(out().substr(out().find("users p1\n") + 9),
            // Re-indenting keeps the blank after the value.
            reply + "\n" + "{\n  \"data\": {\n    \"deleted\": true\n  }\n} \n");
}

TEST_F(ProjectsTest, UsageErrorsSendNothing) {
  const std::pair<Words, const char*> cases[] = {
      {{"projects"},
       "usage: orvanta projects <list|create|get|database|auth|users|user-create> [--json]"},
      {{"db"}, "usage: orvanta db <get|query|migrate|migrations|connection|delete> <project-id>"},
      {{"auth"},
       "usage: orvanta auth <settings|users|user-create|user-disable|sessions|session-revoke> "
       "<project-id>"},
      {{"projects", "help"}, "unknown projects command \"help\""},
      {{"db", "Get", "p1"}, "unknown db command \"Get\""},
      {{"auth", "--json"}, "unknown auth command \"--json\""},
      {{"projects", "get"}, "usage: orvanta projects get <project-id> [--json]"},
      {{"projects", "database"}, "usage: orvanta projects database <project-id> [--json]"},
      {{"projects", "auth"}, "usage: orvanta projects auth <project-id> [--json]"},
      {{"projects", "users"}, "usage: orvanta projects users <project-id> [--json]"},
      {{"db", "get"}, "usage: orvanta db get <project-id> [--json]"},
      {{"db", "migrations"}, "usage: orvanta db migrations <project-id> [--json]"},
      {{"db", "connection"}, "usage: orvanta db connection <project-id> [--reveal] [--json]"},
      {{"db", "query"}, "usage: orvanta db query <project-id> --sql \"select 1\" [--json]"},
      {{"db", "query", "p1", "--sql", "  "},
       "usage: orvanta db query <project-id> --sql \"select 1\" [--json]"},
      {{"auth", "settings"}, "usage: orvanta auth settings <project-id> [--json]"},
      {{"auth", "users"}, "usage: orvanta auth users <project-id> [--json]"},
      {{"auth", "sessions"}, "usage: orvanta auth sessions <project-id> [--json]"},
      {{"auth", "user-disable", "p1"},
       "usage: orvanta auth user-disable <project-id> <user-id> [--json]"},
      {{"auth", "session-revoke", "p1"},
       "usage: orvanta auth session-revoke <project-id> <session-id> [--json]"},
      {{"projects", "create"},
       "usage: orvanta projects create --name demo [--db postgres|sqlite] "
       "[--auth email_password,magic_link] [--json]"},
      {{"projects", "create", "--name", " "},
       "usage: orvanta projects create --name demo [--db postgres|sqlite] "
       "[--auth email_password,magic_link] [--json]"},
  };
  for (const auto& [words, error] : cases) expectRefused(words, error);
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ProjectsTest, RequestsOfEveryReadAndRevocation) {
  answerProjectRequests({"GET", "DELETE"});
  struct Case {
    Words words;
    const char* method;
    const char* target;
  };
  const Case cases[] = {
      {{"projects", "list"}, "GET", "/v1/projects"},
      {{"projects", "get", "p/1"}, "GET", "/v1/projects/p/1"},
      {{"projects", "get", " p1 "}, "GET", "/v1/projects/ p1 "},
      {{"projects", "database", "p1"}, "GET", "/v1/projects/p1/database"},
      {{"projects", "auth", "p1"}, "GET", "/v1/projects/p1/auth"},
      {{"projects", "users", "p1"}, "GET", "/v1/projects/p1/auth/users"},
      {{"db", "get", "p1"}, "GET", "/v1/projects/p1/database"},
      {{"db", "migrations", "p:1"}, "GET", "/v1/projects/p:1/database/migrations"},
      {{"db", "connection", "p1"}, "GET", "/v1/projects/p1/database/connection"},
      {{"db", "connection", "p1", "--json", "--reveal"},
       "GET",
       "/v1/projects/p1/database/connection?reveal=true"},
      {{"db", "connection", "--reveal"}, "GET", "/v1/projects/--reveal/database/connection"},
      {{"auth", "settings", "p1"}, "GET", "/v1/projects/p1/auth"},
      {{"auth", "users", "p1"}, "GET", "/v1/projects/p1/auth/users"},
      {{"auth", "sessions", "p1"}, "GET", "/v1/projects/p1/auth/sessions"},
      {{"auth", "user-disable", "p1", "u/1"}, "DELETE", "/v1/projects/p1/auth/users/u/1"},
      {{"auth", "session-revoke", "p1", "s1"}, "DELETE", "/v1/projects/p1/auth/sessions/s1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    platform.clearRequests();
    ASSERT_TRUE(runFamily(ctx, c.words));
    auto request = onlyRequest();
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.body, "");
  }
}

TEST_F(ProjectsTest, IDsThatWouldLeaveTheirPlaceAreRefused) {
  const std::pair<Words, const char*> cases[] = {
      {{"projects", "get", ".."},
       "project id \"..\" must not hold \"?\", \"#\" or a \".\" or \"..\" path segment"},
      {{"projects", "delete", "p1/../../credits", "--confirm"},
       "project id \"p1/../../credits\" must not hold \"?\", \"#\" or a \".\" or \"..\" path "
       "segment"},
      {{"db", "delete", "./x", "--confirm"},
       "project id \"./x\" must not hold \"?\", \"#\" or a \".\" or \"..\" path segment"},
      {{"projects", "users", "p1?limit=1"},
       "project id \"p1?limit=1\" must not hold \"?\", \"#\" or a \".\" or \"..\" path segment"},
      {{"auth", "session-revoke", "p1", "s#1"},
       "session id \"s#1\" must not hold \"?\", \"#\" or a \".\" or \"..\" path segment"},
      {{"auth", "user-disable", "p1", "../../p2"},
       "user id \"../../p2\" must not hold \"?\", \"#\" or a \".\" or \"..\" path segment"},
      {{"db", "query", "..", "--sql", "select 1"},
       "project id \"..\" must not hold \"?\", \"#\" or a \".\" or \"..\" path segment"},
  };
  for (const auto& [words, error] : cases) expectRefused(words, error);
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ProjectsTest, QueryAndMigrateEscapeTheProjectID) {
  answerProjectRequests({"POST"});
  ASSERT_TRUE(db(ctx, Words{"query", "p/1?x", "--sql", " select 1 "}));
  auto query = onlyRequest();
  EXPECT_EQ(query.method, "POST");
  EXPECT_EQ(query.target, "/v1/projects/p%2F1%3Fx/database/query");
  EXPECT_EQ(query.body, R"({"sql":"select 1"})");
  EXPECT_EQ(query.header("content-type"), "application/json");

  platform.clearRequests();
  ASSERT_TRUE(db(ctx, Words{"migrate", "p/1", "--sql", "create table t()", "--name", "  "}));
  auto migrate = onlyRequest();
  EXPECT_EQ(migrate.target, "/v1/projects/p%2F1/database/migrations");
  EXPECT_EQ(migrate.body, R"json({"name":"manual-migration","sql":"create table t()"})json");
}

TEST_F(ProjectsTest, MigrationSources) {
  answerProjectRequests({"POST"});
  const std::string file = dir / "schema.sql";
  ASSERT_TRUE(writeFileAtomic(file, "  create table a(id int);\n", 0600));
  ASSERT_TRUE(db(ctx, Words{"migrate", "p1", "--sql", "ignored", "--file", " " + file + " ",
                            "--name", " init "}));
  EXPECT_EQ(onlyRequest().body, R"({"name":"init","sql":"  create table a(id int);\n"})");

  const char* const usage =
      "usage: orvanta db migrate <project-id> (--file schema.sql | --sql '...') [--name name] "
      "[--json]";
  const std::string blank = dir / "blank.sql";
  ASSERT_TRUE(writeFileAtomic(blank, " \n\t\n", 0600));
  const std::string fifo = dir / "fifo.sql";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  platform.clearRequests();
  expectRefused({"db", "migrate"}, usage);
  expectRefused({"db", "migrate", "p1"}, usage);
  expectRefused({"db", "migrate", "p1", "--sql", " \n "}, usage);
  expectRefused({"db", "migrate", "p1", "--file", blank, "--sql", "select 1"}, usage);
  expectRefused({"db", "migrate", "p1", "--file", dir / "missing.sql"},
                "read migration file: open " + dir / "missing.sql" + ": No such file or directory");
  expectRefused({"db", "migrate", "p1", "--file", fifo},
                "read migration file: read " + fifo + ": not a regular file");
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ProjectsTest, CreateBodies) {
  answerProjectRequests({"POST"});
  struct Case {
    Words words;
    const char* body;
  };
  const Case cases[] = {
      {{"create", "--name", " demo "},
       R"({"auth":{"methods":["email_password"]},"database":{"engine":"postgres","region":"auto"},"name":"demo"})"},
      {{"create", "--name", "demo", "--db", " ", "--engine", "sqlite", "--database", ""},
       R"({"auth":{"methods":["email_password"]},"database":{"engine":"sqlite","region":"auto"},"name":"demo"})"},
      {{"create", "--db", " mysql ", "--database", "sqlite", "--name=demo", "--region", " eu "},
       R"({"auth":{"methods":["email_password"]},"database":{"engine":"mysql","region":"eu"},"name":"demo"})"},
      {{"create", "--auth", "a, ,b", "--name", "demo", "--json"},
       R"({"auth":{"methods":["a","b"]},"database":{"engine":"postgres","region":"auto"},"name":"demo"})"},
      {{"create", "--auth", " , ", "--name", "d<&>"},
       R"({"auth":{"methods":["email_password"]},"database":{"engine":"postgres","region":"auto"},"name":"d\u003c\u0026\u003e"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    platform.clearRequests();
    ASSERT_TRUE(projects(ctx, c.words));
    auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/projects");
    EXPECT_EQ(request.body, c.body);
    EXPECT_TRUE(request.hasHeader("idempotency-key"));
  }
}

TEST_F(ProjectsTest, UserCreation) {
  answerProjectRequests({"POST"});
  const char* const usage =
      "usage: orvanta projects user-create <project-id> --email user@example.com [--json]";
  expectRefused({"auth", "user-create"}, usage);
  expectRefused({"auth", "user-create", "p1", "--email", "   "}, usage);
  expectRefused({"projects", "user-create", "p1"}, usage);
  expectRefused({"projects", "user-create", "--email", "a@b.c"}, usage);
  EXPECT_EQ(platform.requestCount(), 0u);

  const std::pair<Words, const char*> cases[] = {
      {{"auth", "user-create", "p1", "--email", " a@b.c ", "--email-verified"},
       R"({"email":"a@b.c","email_verified":true,"status":"active"})"},
      {{"projects", "user-create", "p1", "--email=a@b.c", "--status", " invited "},
       R"({"email":"a@b.c","email_verified":false,"status":"invited"})"},
      {{"projects", "user-create", "p1", "--email", "a@b.c", "--email-verified=true"},
       R"({"email":"a@b.c","email_verified":false,"status":"active"})"},
  };
  for (const auto& [words, body] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    platform.clearRequests();
    ASSERT_TRUE(runFamily(ctx, words));
    auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/projects/p1/auth/users");
    EXPECT_EQ(request.body, body);
  }
}

TEST_F(ProjectsTest, ConnectionWithAndWithoutReveal) {
  const std::string redacted = R"({"data":{"uri":"postgres://app:***@db.host/app"}})";
  const std::string revealed = R"({"data":{"uri":"postgres://app:s3cret@db.host/app"}})";
  platform.on("GET", "/v1/projects/p1/database/connection", FakeReply(200, redacted));
  platform.on("GET", "/v1/projects/p1/database/connection?reveal=true", FakeReply(200, revealed));
  ASSERT_TRUE(db(ctx, Words{"connection", "p1"}));
  ASSERT_TRUE(db(ctx, Words{"connection", "p1", "--reveal", "--json"}));
  EXPECT_EQ(out(), "{\n  \"data\": {\n    \"uri\": \"postgres://app:***@db.host/app\"\n  }\n}\n" +
                       revealed + "\n");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v1/projects/p1/database/connection");
  EXPECT_EQ(requests[1].target, "/v1/projects/p1/database/connection?reveal=true");
}

TEST_F(ProjectsTest, JSONCountsOnlyAfterTheLastID) {
  answerProjectRequests({"GET"});
  const std::string reply = R"({"data":{"id":"u1"}})";
  platform.on("DELETE", "/v1/projects/p1/auth/users/u1", FakeReply(200, reply));
  ASSERT_TRUE(auth(ctx, Words{"user-disable", "p1", "u1", "--json"}));
  ASSERT_TRUE(auth(ctx, Words{"user-disable", "p1", "u1"}));
  EXPECT_EQ(out(), reply + "\nProject auth user\n  user: u1\n  verified: false\n");

  // A "--json" in the place of the id is the id.
  platform.clearRequests();
  ASSERT_TRUE(projects(ctx, Words{"get", "--json"}));
  EXPECT_EQ(onlyRequest().target, "/v1/projects/--json");
  EXPECT_NE(out().find("Project\n  project: x\n"), std::string::npos);
}

TEST_F(ProjectsTest, RequestErrorsAreReturnedUnchanged) {
  platform.on("GET", "/v1/projects", FakeReply(401, " unauthorized "));
  Status status = projects(ctx, Words{"list", "--json"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "request failed with status 401: unauthorized");
  EXPECT_EQ(out(), "");
}

TEST(ProjectsCatalogTest, RecordsOfTheThreeGroups) {
  struct Expected {
    commandSpec spec;
    std::vector<std::string> children;
  };
  const Expected groups[] = {
      {projectsCommandSpec(),
       {"list", "create", "get", "database", "auth", "users", "user-create"}},
      {dbCommandSpec(), {"get", "query", "migrate", "migrations", "connection", "delete"}},
      {authCommandSpec(),
       {"settings", "users", "user-create", "user-disable", "sessions", "session-revoke"}},
  };
  for (const Expected& group : groups) {
    SCOPED_TRACE(group.spec.Name);
    EXPECT_EQ(group.spec.Category, "projects");
    EXPECT_FALSE(group.spec.Description.empty());
    EXPECT_TRUE(group.spec.ToolID.empty());
    std::vector<std::string> names;
    for (const commandSpec& child : group.spec.Children) {
      names.push_back(child.Name);
      EXPECT_EQ(child.Category, "projects");
      EXPECT_TRUE(child.Description.empty());
      EXPECT_FALSE(child.ToolID.empty());
    }
    EXPECT_EQ(names, group.children);
  }
}

}  // namespace
}  // namespace orvanta::cli
