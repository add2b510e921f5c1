#include "internal/cli/agents/projects_output.h"

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// One record of the reply's `data`; a record without id is not one.
template <class R>
std::optional<R> decodeProjectRecord(std::string_view body) {
  auto record = decodeData<R>(body);
  if (!record || record->ID.empty()) return std::nullopt;
  return std::move(*record);
}

template <class R>
std::optional<std::vector<R>> decodeProjectList(std::string_view body) {
  auto data = decodeData<JSON>(body);
  std::vector<R> list;
  if (!data || !readJSONList(*data, list)) return std::nullopt;
  return list;
}

std::string joinedAuthMethods(const cliProjectAuth& auth) { return joinTexts(auth.Methods, ","); }

std::string projectFlagText(bool value) { return value ? "true" : "false"; }

// "%-28s %-22s %-10s %-12s %-12s %s\n"
std::string projectTableLine(std::initializer_list<std::string_view> cells) {
  return tableLine(cells, {28, 22, 10, 12, 12});
}

// "%-28s %-30s %-10s %-8s %s\n"
std::string projectUserTableLine(std::initializer_list<std::string_view> cells) {
  return tableLine(cells, {28, 30, 10, 8});
}

}  // namespace

std::optional<std::string> formatProjectsResponse(std::string_view body) {
  auto projects = decodeProjectList<cliProject>(body);
  if (!projects) return std::nullopt;
  if (projects->empty()) return std::string("No projects.");
  std::string text = projectTableLine({"PROJECT", "NAME", "STATUS", "DB", "AUTH", "CREATED"});
  for (const cliProject& project : *projects) {
    text += projectTableLine({project.ID, truncateText(project.Name, 22), project.Status,
                              project.Database.Engine, joinedAuthMethods(project.Auth),
                              formatTimestampTable(project.CreatedAt)});
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatProjectResponse(std::string_view body) {
  auto project = decodeProjectRecord<cliProject>(body);
  if (!project) return std::nullopt;
  std::string text = "Project\n";
  writeField(text, "project", project->ID);
  writeField(text, "name", project->Name);
  writeField(text, "slug", project->Slug);
  writeField(text, "status", project->Status);
  writeField(text, "database", project->Database.ID + " (" + project->Database.Engine + ")");
  writeField(text, "auth", project->Auth.ID + " (" + joinedAuthMethods(project->Auth) + ")");
  text += "Next:\n";
  text += "  orvanta projects database " + project->ID + "\n";
  text += "  orvanta projects auth " + project->ID + "\n";
  text += "  orvanta projects users " + project->ID + "\n";
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatProjectDatabaseResponse(std::string_view body) {
  auto database = decodeProjectRecord<cliProjectDatabase>(body);
  if (!database) return std::nullopt;
  std::string text = "Project database\n";
  writeField(text, "database", database->ID);
  writeField(text, "name", database->Name);
  writeField(text, "engine", database->Engine);
  writeField(text, "provider", database->Provider);
  writeField(text, "status", database->Status);
  writeField(text, "region", database->Region);
  writeField(text, "uri", database->RedactedURI);
  writeField(text, "secret ref", database->SecretRef);
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatProjectAuthResponse(std::string_view body) {
  auto auth = decodeProjectRecord<cliProjectAuth>(body);
  if (!auth) return std::nullopt;
  std::string text = "Project auth\n";
  writeField(text, "realm", auth->ID);
  writeField(text, "issuer", auth->Issuer);
  writeField(text, "methods", joinedAuthMethods(*auth));
  writeField(text, "status", auth->Status);
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatProjectUsersResponse(std::string_view body) {
  auto users = decodeProjectList<cliProjectUser>(body);
  if (!users) return std::nullopt;
  if (users->empty()) return std::string("No project auth users.");
  std::string text = projectUserTableLine({"USER", "EMAIL", "STATUS", "VERIFIED", "CREATED"});
  for (const cliProjectUser& user : *users) {
    text += projectUserTableLine({user.ID, truncateText(user.Email, 30), user.Status,
                                  projectFlagText(user.EmailVerified),
                                  formatTimestampTable(user.CreatedAt)});
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatProjectUserResponse(std::string_view body) {
  auto user = decodeProjectRecord<cliProjectUser>(body);
  if (!user) return std::nullopt;
  std::string text = "Project auth user\n";
  writeField(text, "user", user->ID);
  writeField(text, "email", user->Email);
  writeField(text, "status", user->Status);
  writeField(text, "verified", projectFlagText(user->EmailVerified));
  return trimTrailingNewlines(text);
}

void printProjectsResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProjectsResponse);
}

void printProjectResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProjectResponse);
}

void printProjectDatabaseResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProjectDatabaseResponse);
}

void printProjectAuthResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProjectAuthResponse);
}

void printProjectUsersResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProjectUsersResponse);
}

void printProjectUserResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatProjectUserResponse);
}

void printPrettyOrJSON(Console& console, std::string_view body, bool json) {
  if (json) {
    printJSON(console, body);
  } else {
    printPrettyJSON(console, body);
  }
}

}  // namespace orvanta::cli
