/*
 * Implements the projects, db and auth command groups. Each verb checks its words before it sends
 * anything: usage errors and bad ids never reach the platform. It then builds a path under
 * /v1/projects/<id>, sends one request through the client, and hands a successful reply body to a
 * printer from projects_output. Each group lives in a static table that maps a word to a handler
 * and, lazily, to a catalog record. dispatchGroup uses the table to run commands and
 * groupCommandSpec uses it to describe them. db query and db migrate escape the project id, while
 * every other id-taking verb places ids as typed after rejecting "?", "#" and dot segments.
 */
#include "internal/cli/agents/projects.h"

#include <optional>
#include <string>

#include "internal/cli/agents/projects_output.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

using projectReplyPrinter = void (*)(Console& console, std::string_view body, bool json);

// Migration files are read whole; anything larger is refused unread.
constexpr std::size_t maxMigrationFileBytes = 16 << 20;

// Unlike the other usage strings, this one already begins with "usage: " because it is given to
// the group's usageError as it stands. The others get that prefix from projectsUsageError.
constexpr const char* projectsUsage =
    "usage: orvanta projects <list|create|get|database|auth|users|user-create> [--json]";
constexpr const char* projectsCreateUsage =
    "orvanta projects create --name demo [--db postgres|sqlite] "
    "[--auth email_password,magic_link] [--json]";
constexpr const char* projectsGetUsage = "orvanta projects get <project-id> [--json]";
constexpr const char* projectsDeleteUsage =
    "orvanta projects delete <project-id> --confirm [--json]";
constexpr const char* projectsDatabaseUsage = "orvanta projects database <project-id> [--json]";
constexpr const char* projectsRealmUsage = "orvanta projects auth <project-id> [--json]";
constexpr const char* projectsUsersUsage = "orvanta projects users <project-id> [--json]";
constexpr const char* projectUserCreateUsage =
    "orvanta projects user-create <project-id> --email user@example.com [--json]";

constexpr const char* dbUsage =
    "orvanta db <get|query|migrate|migrations|connection|delete> <project-id>";
constexpr const char* dbGetUsage = "orvanta db get <project-id> [--json]";
constexpr const char* dbQueryUsage = "orvanta db query <project-id> --sql \"select 1\" [--json]";
constexpr const char* dbMigrateUsage =
    "orvanta db migrate <project-id> (--file schema.sql | --sql '...') [--name name] [--json]";
constexpr const char* dbMigrationsUsage = "orvanta db migrations <project-id> [--json]";
constexpr const char* dbConnectionUsage = "orvanta db connection <project-id> [--reveal] [--json]";
constexpr const char* dbDeleteUsage = "orvanta db delete <project-id> --confirm [--json]";

constexpr const char* authUsage =
    "orvanta auth <settings|users|user-create|user-disable|sessions|session-revoke> <project-id>";
constexpr const char* authSettingsUsage = "orvanta auth settings <project-id> [--json]";
constexpr const char* authUsersUsage = "orvanta auth users <project-id> [--json]";
constexpr const char* authUserCreateUsage =
    "orvanta auth user-create <project-id> --email user@example.com [--json]";
constexpr const char* authUserDisableUsage =
    "orvanta auth user-disable <project-id> <user-id> [--json]";
constexpr const char* authSessionsUsage = "orvanta auth sessions <project-id> [--json]";
constexpr const char* authSessionRevokeUsage =
    "orvanta auth session-revoke <project-id> <session-id> [--json]";

// Prepends "usage: ", so the message reads, for example, "usage: orvanta projects get <project-id>
// [--json]".
Error projectsUsageError(const char* usage) { return Error(std::string("usage: ") + usage); }

bool isDotSegment(std::string_view segment) { return segment == "." || segment == ".."; }

// Checks every "/"-separated segment, the last one included. For the last segment, slash is npos
// and substr clamps the length to the end of the path. Examples: "a/../b" is true; "a/b", "a/" and
// "" are false.
bool hasDotSegment(std::string_view path) {
  for (std::size_t start = 0;;) {
    std::size_t slash = path.find('/', start);
    if (isDotSegment(path.substr(start, slash - start))) return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// IDs are placed in paths as typed, so an id must not leave its place: a
// "." or ".." segment would name another resource of the platform, and "?"
// or "#" would end the path. An escaped id can only do so by being a dot
// segment itself.
Status checkProjectPathID(std::string_view kind, std::string_view id, bool escaped) {
  // For example, "a/../b" is refused as typed but passes when escaped. The bare id ".." is refused
  // both ways.
  bool leavesItsPlace = escaped
                            ? isDotSegment(id)
                            : id.find_first_of("?#") != std::string_view::npos || hasDotSegment(id);
  if (!leavesItsPlace) return okStatus();
  return Error(std::string(kind) + " id " + quote(id) +
               " must not hold \"?\", \"#\" or a \".\" or \"..\" path segment");
}

// The first words are ids of the kinds named; an absent or empty id is the usage error.
Status checkProjectIDs(Args args, std::initializer_list<std::string_view> kinds,
                       const char* usage) {
  // Missing ids give the usage error, while extra words are allowed because flags follow the ids.
  // The ids are checked in the order the kinds are listed.
  if (args.size() < kinds.size()) return projectsUsageError(usage);
  std::size_t index = 0;
  for (std::string_view kind : kinds) {
    // index follows kinds, so args[0] is checked as the first kind, args[1] as the second, and so
    // on.
    const std::string& id = args[index++];
    if (id.empty()) return projectsUsageError(usage);
    ORV_TRY(checkProjectPathID(kind, id, false));
  }
  return okStatus();
}

// Adds no escaping, so callers must check the id first. For example, ("p1", "/auth") gives
// "/v1/projects/p1/auth".
std::string projectPath(const std::string& id, std::string_view suffix = "") {
  return "/v1/projects/" + id + std::string(suffix);
}

// If the request fails, its error is returned and the printer is never called, so a failed request
// prints nothing to stdout. The printer chooses between JSON and text output from json.
Status sendProjectRequest(Context& ctx, std::string_view method, const std::string& path,
                          std::optional<std::string> body, bool json, projectReplyPrinter print) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, method, path, std::move(body)));
  print(ctx.console, reply, json);
  return okStatus();
}

// A request about one project: its id first, "--json" after it.
Status projectRequest(Context& ctx, Args args, const char* usage, std::string_view method,
                      std::string_view suffix, projectReplyPrinter print) {
  // The check also guarantees that args[0] exists. "--json" is looked for only after the id, so an
  // id is never read as a flag.
  ORV_TRY(checkProjectIDs(args, {"project"}, usage));
  return sendProjectRequest(ctx, method, projectPath(args[0], suffix), std::nullopt,
                            hasFlag(args.subspan(1), "--json"), print);
}

// A request about one user or session of a project: both ids first.
Status memberRequest(Context& ctx, Args args, const char* usage, std::string_view kind,
                     std::string_view collection, projectReplyPrinter print) {
  ORV_TRY(checkProjectIDs(args, {"project", kind}, usage));
  // For example, project p1 and user u1 under "/auth/users" give "/v1/projects/p1/auth/users/u1".
  // The method is always DELETE, so both user-disable and session-revoke send DELETE.
  std::string path = projectPath(args[0], collection) + "/" + args[1];
  return sendProjectRequest(ctx, "DELETE", path, std::nullopt, hasFlag(args.subspan(2), "--json"),
                            print);
}

// A deletion of a whole backend: the id and the word "--confirm" after it.
Status confirmedDelete(Context& ctx, Args args, const char* usage, std::string_view suffix,
                       projectReplyPrinter print) {
  // The empty check keeps subspan(1) in range. "--confirm" must come after the id: given as the
  // first word, it would be taken as the id, and the check of the words after it would fail.
  if (args.empty() || !hasFlag(args.subspan(1), "--confirm")) return projectsUsageError(usage);
  return projectRequest(ctx, args, usage, "DELETE", suffix, print);
}

// Encoding errors are returned to the caller, which sends nothing.
Result<std::string> encodeProjectBody(const JSON& body) {
  JSONWriter w;
  w.value(body);
  return w.finish();
}

Status projectsList(Context& ctx, Args args) {
  // Takes no id, so "--json" may appear anywhere among the words.
  return sendProjectRequest(ctx, "GET", "/v1/projects", std::nullopt, hasFlag(args, "--json"),
                            printProjectsResponse);
}

Status projectsCreate(Context& ctx, Args args) {
  // The only required flag: a name that is empty or all spaces is a usage error.
  std::string name = trimSpace(flagValue(args, "--name"));
  if (name.empty()) return projectsUsageError(projectsCreateUsage);
  // The first non-empty value of --db, --database and --engine in that order, so --db wins when
  // more than one is given.
  std::string engine = firstNonEmpty(
      {flagValue(args, "--db"), flagValue(args, "--database"), flagValue(args, "--engine")});
  if (engine.empty()) engine = "postgres";
  std::string region = trimSpace(flagValue(args, "--region"));
  if (region.empty()) region = "auto";
  // A missing or empty --auth falls back to email_password alone.
  std::vector<std::string> methods = splitList(flagValue(args, "--auth"));
  if (methods.empty()) methods = {"email_password"};

  // The body has the form {"name":…,"database":{"engine":…,"region":…},"auth":{"methods":[…]}}.
  JSON body = JSON::object();
  body["name"] = name;
  body["database"] = JSON{{"engine", engine}, {"region", region}};
  body["auth"] = JSON{{"methods", methods}};
  ORV_ASSIGN_OR_RETURN(std::string text, encodeProjectBody(body));
  return sendProjectRequest(ctx, "POST", "/v1/projects", std::move(text), hasFlag(args, "--json"),
                            printProjectResponse);
}

Status projectsGet(Context& ctx, Args args) {
  return projectRequest(ctx, args, projectsGetUsage, "GET", "", printProjectResponse);
}

Status projectsDelete(Context& ctx, Args args) {
  return confirmedDelete(ctx, args, projectsDeleteUsage, "", printProjectResponse);
}

Status projectsDatabase(Context& ctx, Args args) {
  return projectRequest(ctx, args, projectsDatabaseUsage, "GET", "/database",
                        printProjectDatabaseResponse);
}

Status projectsAuth(Context& ctx, Args args) {
  return projectRequest(ctx, args, projectsRealmUsage, "GET", "/auth", printProjectAuthResponse);
}

Status projectsUsers(Context& ctx, Args args) {
  return projectRequest(ctx, args, projectsUsersUsage, "GET", "/auth/users",
                        printProjectUsersResponse);
}

// projects user-create and auth user-create alike.
Status projectUserCreate(Context& ctx, Args args) {
  // The empty check keeps subspan(1) in range. The email is checked before the id, so a missing
  // email is reported as a usage error even when the id is bad.
  if (args.empty()) return projectsUsageError(projectUserCreateUsage);
  Args flags = args.subspan(1);
  std::string email = trimSpace(flagValue(flags, "--email"));
  if (email.empty()) return projectsUsageError(projectUserCreateUsage);
  ORV_TRY(checkProjectIDs(args, {"project"}, projectUserCreateUsage));
  std::string status = trimSpace(flagValue(flags, "--status"));
  // Without --status the user is created as active. email_verified is true only when the bare flag
  // is present.
  if (status.empty()) status = "active";

  JSON body = JSON::object();
  body["email"] = email;
  body["email_verified"] = hasFlag(flags, "--email-verified");
  body["status"] = status;
  ORV_ASSIGN_OR_RETURN(std::string text, encodeProjectBody(body));
  return sendProjectRequest(ctx, "POST", projectPath(args[0], "/auth/users"), std::move(text),
                            hasFlag(flags, "--json"), printProjectUserResponse);
}

Status dbGet(Context& ctx, Args args) {
  return projectRequest(ctx, args, dbGetUsage, "GET", "/database", printProjectDatabaseResponse);
}

// Escapes the id as one path segment before projectPath adds the fixed suffix, so the suffix
// itself is left unescaped.
std::string escapedProjectPath(const std::string& id, std::string_view suffix) {
  return projectPath(escapePathSegment(id), suffix);
}

Status dbQuery(Context& ctx, Args args) {
  if (args.empty()) return projectsUsageError(dbQueryUsage);
  Args flags = args.subspan(1);
  // Only the words after the id are read as flags, and empty or all-space SQL is a usage error.
  std::string sql = trimSpace(flagValue(flags, "--sql"));
  if (sql.empty()) return projectsUsageError(dbQueryUsage);
  // escaped is true because the path is built with escapedProjectPath, so only a bare "." or ".."
  // id is refused here.
  ORV_TRY(checkProjectPathID("project", args[0], true));
  ORV_ASSIGN_OR_RETURN(std::string text, encodeProjectBody(JSON{{"sql", sql}}));
  return sendProjectRequest(ctx, "POST", escapedProjectPath(args[0], "/database/query"),
                            std::move(text), hasFlag(flags, "--json"), printPrettyOrJSON);
}

// The file's whole content when "--file" names one, else the trimmed "--sql".
Result<std::string> migrationSQL(Args flags) {
  // --file wins over --sql. File content is returned untrimmed, while --sql is trimmed.
  std::string file = trimSpace(flagValue(flags, "--file"));
  if (file.empty()) return trimSpace(flagValue(flags, "--sql"));
  // Only regular files up to maxMigrationFileBytes (16 << 20 bytes, 16 MiB) are read. On failure,
  // the error is prefixed with "read migration file".
  auto content = readRegularFile(file, maxMigrationFileBytes);
  if (!content) return Error::wrap("read migration file", content.error());
  return std::move(*content);
}

Status dbMigrate(Context& ctx, Args args) {
  if (args.empty()) return projectsUsageError(dbMigrateUsage);
  Args flags = args.subspan(1);
  ORV_ASSIGN_OR_RETURN(std::string sql, migrationSQL(flags));
  // Trimming here only tests for emptiness: a file of blank lines is a usage error, but any other
  // file content is sent as read.
  if (trimSpace(sql).empty()) return projectsUsageError(dbMigrateUsage);
  ORV_TRY(checkProjectPathID("project", args[0], true));
  std::string name = trimSpace(flagValue(flags, "--name"));
  // Migrations sent without --name are recorded as "manual-migration".
  if (name.empty()) name = "manual-migration";
  ORV_ASSIGN_OR_RETURN(std::string text, encodeProjectBody(JSON{{"name", name}, {"sql", sql}}));
  return sendProjectRequest(ctx, "POST", escapedProjectPath(args[0], "/database/migrations"),
                            std::move(text), hasFlag(flags, "--json"), printPrettyOrJSON);
}

Status dbMigrations(Context& ctx, Args args) {
  return projectRequest(ctx, args, dbMigrationsUsage, "GET", "/database/migrations",
                        printPrettyOrJSON);
}

Status dbConnection(Context& ctx, Args args) {
  // Requires a word after the id, so "--reveal" given as the only word is taken as the id and
  // ignored as a flag. The query string is part of the fixed suffix, so the "?" check on ids does
  // not touch it.
  bool reveal = args.size() > 1 && hasFlag(args.subspan(1), "--reveal");
  return projectRequest(ctx, args, dbConnectionUsage, "GET",
                        reveal ? "/database/connection?reveal=true" : "/database/connection",
                        printPrettyOrJSON);
}

Status dbDelete(Context& ctx, Args args) {
  // Like projects delete, but it targets the /database sub-resource and needs "--confirm" after
  // the id.
  return confirmedDelete(ctx, args, dbDeleteUsage, "/database", printPrettyOrJSON);
}

Status authSettings(Context& ctx, Args args) {
  return projectRequest(ctx, args, authSettingsUsage, "GET", "/auth", printProjectAuthResponse);
}

Status authUsers(Context& ctx, Args args) {
  return projectRequest(ctx, args, authUsersUsage, "GET", "/auth/users", printProjectUsersResponse);
}

Status authUserDisable(Context& ctx, Args args) {
  // Disabling is sent as a DELETE of /auth/users/<user-id>, and the catalog names it
  // auth.users.delete.
  return memberRequest(ctx, args, authUserDisableUsage, "user", "/auth/users",
                       printProjectUserResponse);
}

Status authSessions(Context& ctx, Args args) {
  return projectRequest(ctx, args, authSessionsUsage, "GET", "/auth/sessions", printPrettyOrJSON);
}

Status authSessionRevoke(Context& ctx, Args args) {
  return memberRequest(ctx, args, authSessionRevokeUsage, "session", "/auth/sessions",
                       printPrettyOrJSON);
}

// Every record built here is given the "projects" category, the given tool id and the given flags.
commandSpec projectRecord(std::vector<std::string> path, const char* summary, const char* usage,
                          const char* toolID, std::vector<flagSpec> flags) {
  commandSpec spec = makeCommandSpec(std::move(path), summary, usage);
  spec.ToolID = toolID;
  spec.Category = "projects";
  spec.Flags = std::move(flags);
  return spec;
}

const commandGroup& projectsGroup() {
  // Built once, on first use, and shared by dispatch and the catalog. Each record lambda runs only
  // when the catalog is built. Calling with no words is a usage error, and an unknown word is
  // named in the error.
  static const commandGroup group{
      .header = groupHeader(
          {"projects"}, "Create and manage Orvanta backend projects.",
          "orvanta projects <list|create|get|database|auth|users|user-create>", "projects",
          "A project owns a managed database and auth realm under the user's Orvanta account.",
          {"orvanta projects create --name demo --db postgres --auth email_password,magic_link",
           "orvanta projects database proj_...", "orvanta projects users proj_..."}),
      .verbs =
          {
              {"list", projectsList,
               [] {
                 return projectRecord({"projects", "list"}, "List projects.",
                                      "orvanta projects list [--json]", "projects.list",
                                      {jsonFlag()});
               }},
              {"create", projectsCreate,
               [] {
                 return projectRecord({"projects", "create"},
                                      "Create a project with managed database and auth.",
                                      projectsCreateUsage, "projects.create",
                                      {{"--name", "text", "Project name."},
                                       {"--db", "engine", "postgres or sqlite."},
                                       {"--auth", "methods", "Comma-separated auth methods."},
                                       jsonFlag()});
               }},
              {"get", projectsGet,
               [] {
                 return projectRecord({"projects", "get"}, "Read one project.", projectsGetUsage,
                                      "projects.get", {jsonFlag()});
               }},
              // Dispatched, but not listed in the catalog.
              {"delete", projectsDelete, nullptr},
              {"database", projectsDatabase,
               [] {
                 return projectRecord({"projects", "database"},
                                      "Read the managed database metadata.", projectsDatabaseUsage,
                                      "projects.database.get", {jsonFlag()});
               }},
              {"auth", projectsAuth,
               [] {
                 return projectRecord({"projects", "auth"}, "Read the auth realm metadata.",
                                      projectsRealmUsage, "projects.auth.get", {jsonFlag()});
               }},
              {"users", projectsUsers,
               [] {
                 return projectRecord({"projects", "users"}, "List auth users.", projectsUsersUsage,
                                      "projects.auth.users.list", {jsonFlag()});
               }},
              {"user-create", projectUserCreate,
               [] {
                 // Lists its own usage text with --email-verified instead of
                 // projectUserCreateUsage, and it is the only record that declares that flag.
                 return projectRecord(
                     {"projects", "user-create"}, "Create one auth user record.",
                     "orvanta projects user-create <project-id> --email user@example.com "
                     "[--email-verified] [--json]",
                     "projects.auth.users.create",
                     {{"--email", "email", "End-user email."},
                      {"--email-verified", "", "Mark email as verified."},
                      jsonFlag()});
               }},
          },
      .noWords = onNoWords::usageError,
      .unknownWord = onUnknownWord::nameTheWord,
      .usageError = projectsUsage,
  };
  return group;
}

const commandGroup& dbGroup() {
  // Has the same shape as projectsGroup but sets no usageError. The migrate, connection and delete
  // records declare no flags.
  static const commandGroup group{
      .header = groupHeader({"db"}, "Query, migrate, and inspect a project database.", dbUsage,
                            "projects",
                            "Database access is server-side only. Browser SDKs use project Auth, "
                            "while servers use developer keys or project server keys.",
                            {"orvanta db query proj_... --sql \"select 1\"",
                             "orvanta db migrate proj_... --file schema.sql",
                             "orvanta db connection proj_... --reveal --json"}),
      .verbs =
          {
              {"get", dbGet,
               [] {
                 return projectRecord({"db", "get"}, "Read database metadata.", dbGetUsage,
                                      "database.get", {jsonFlag()});
               }},
              {"query", dbQuery,
               [] {
                 return projectRecord({"db", "query"}, "Run SQL against a project database.",
                                      dbQueryUsage, "database.query",
                                      {{"--sql", "sql", "SQL statement."}, jsonFlag()});
               }},
              {"migrate", dbMigrate,
               [] {
                 return projectRecord({"db", "migrate"}, "Apply a SQL migration.", dbMigrateUsage,
                                      "database.migrate", {});
               }},
              {"migrations", dbMigrations,
               [] {
                 return projectRecord({"db", "migrations"}, "List migrations.", dbMigrationsUsage,
                                      "database.migrations.list", {jsonFlag()});
               }},
              {"connection", dbConnection,
               [] {
                 return projectRecord(
                     {"db", "connection"},
                     "Read redacted connection info, or reveal with explicit flag.",
                     dbConnectionUsage, "database.connection.get", {});
               }},
              {"delete", dbDelete,
               [] {
                 return projectRecord({"db", "delete"},
                                      "Delete the managed database/project backend.", dbDeleteUsage,
                                      "database.delete", {});
               }},
          },
      .noWords = onNoWords::usageError,
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

const commandGroup& authGroup() {
  // user-create shares projectUserCreate with projects user-create, so both accept the same flags
  // and send the same body.
  static const commandGroup group{
      .header =
          groupHeader({"auth"}, "Manage a project auth realm and users.", authUsage, "projects",
                      "This is app end-user auth, separate from the developer's Orvanta login.",
                      {"orvanta auth users proj_...",
                       "orvanta auth user-create proj_... --email user@example.com"}),
      .verbs =
          {
              {"settings", authSettings,
               [] {
                 return projectRecord({"auth", "settings"}, "Read auth realm settings.",
                                      authSettingsUsage, "auth.realm.get", {jsonFlag()});
               }},
              {"users", authUsers,
               [] {
                 return projectRecord({"auth", "users"}, "List auth users.", authUsersUsage,
                                      "auth.users.list", {jsonFlag()});
               }},
              {"user-create", projectUserCreate,
               [] {
                 return projectRecord({"auth", "user-create"}, "Create an auth user.",
                                      authUserCreateUsage, "auth.users.create", {});
               }},
              {"user-disable", authUserDisable,
               [] {
                 return projectRecord({"auth", "user-disable"}, "Disable an auth user.",
                                      authUserDisableUsage, "auth.users.delete", {});
               }},
              {"sessions", authSessions,
               [] {
                 return projectRecord({"auth", "sessions"}, "List auth sessions.",
                                      authSessionsUsage, "auth.sessions.list", {jsonFlag()});
               }},
              {"session-revoke", authSessionRevoke,
               [] {
                 return projectRecord({"auth", "session-revoke"}, "Revoke an auth session.",
                                      authSessionRevokeUsage, "auth.sessions.revoke", {});
               }},
          },
      .noWords = onNoWords::usageError,
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

}  // namespace

// Entry points: each one hands every word after the group name to the group's table.
Status projects(Context& ctx, Args args) { return dispatchGroup(ctx, projectsGroup(), args); }
Status db(Context& ctx, Args args) { return dispatchGroup(ctx, dbGroup(), args); }
Status auth(Context& ctx, Args args) { return dispatchGroup(ctx, authGroup(), args); }

// Catalog specs are built from the same static tables used for dispatch, so a listed verb and its
// handler cannot diverge.
commandSpec projectsCommandSpec() { return groupCommandSpec(projectsGroup()); }
commandSpec dbCommandSpec() { return groupCommandSpec(dbGroup()); }
commandSpec authCommandSpec() { return groupCommandSpec(authGroup()); }

}  // namespace orvanta::cli
