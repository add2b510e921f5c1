// Renderers of the replies of the Supabase platform tools: project lists,
// one project and a project's API keys. The replies have no fixed envelope,
// so each parser tries the bare shape and then a few wrapper members. API
// key values are masked unless the caller asks to reveal them, in the table
// and in the JSON form alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/support/console.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct cliSupabaseProject {
  std::string ID;              // id: fallback for the reference
  std::string Ref;             // ref
  std::string Name;            // name
  std::string Status;          // status
  std::string Region;          // region
  std::string OrganizationID;  // organization_id
  JSON Database;               // database: an object of any values
  std::string CreatedAt;       // created_at
  std::string InsertedAt;      // inserted_at

  static constexpr auto jsonFields() {
    using R = cliSupabaseProject;
    return std::tuple{field("id", &R::ID),
                      field("ref", &R::Ref),
                      field("name", &R::Name),
                      field("status", &R::Status),
                      field("region", &R::Region),
                      field("organization_id", &R::OrganizationID),
                      field("database", &R::Database),
                      field("created_at", &R::CreatedAt),
                      field("inserted_at", &R::InsertedAt)};
  }
};

struct cliSupabaseAPIKey {
  std::string Name;    // name
  std::string APIKey;  // api_key
  std::string Key;     // key
  std::string Prefix;  // prefix
  std::string Type;    // type

  static constexpr auto jsonFields() {
    using R = cliSupabaseAPIKey;
    return std::tuple{field("name", &R::Name), field("api_key", &R::APIKey), field("key", &R::Key),
                      field("prefix", &R::Prefix), field("type", &R::Type)};
  }
};

// Empty optional: the reply has none of the accepted shapes.
std::optional<std::vector<cliSupabaseProject>> parseSupabaseProjects(std::string_view body);
std::optional<cliSupabaseProject> parseSupabaseProject(std::string_view body);
std::optional<std::vector<cliSupabaseAPIKey>> parseSupabaseAPIKeys(std::string_view body);

bool looksLikeSupabaseProject(const cliSupabaseProject& project);
// "host (version)", either alone, or empty.
std::string supabaseDatabaseSummary(const JSON& database);

// A secret shown safely: trimmed; longer than 12 bytes, its first 6 bytes,
// "..." and its last 4; otherwise one "*" per byte.
std::string redactSecret(std::string_view value);
// Masks in place every string member named "api_key" or "key" (trimmed, any
// letter case) at any depth. Iterative: nesting depth costs no stack.
void redactSupabaseAPIKeyValue(JSON& value);
// The body decoded, masked and re-encoded compactly with sorted keys; empty
// when the body is not JSON.
std::optional<std::string> redactSupabaseAPIKeysJSON(std::string_view body);

// Format functions, as the tool-result rendering picks them by tool id:
// "supabase.projects.list", "supabase.projects.create" and
// "supabase.project.api_keys" (with reveal off).
std::optional<std::string> formatSupabaseProjectsListResponse(std::string_view body);
std::optional<std::string> formatSupabaseProjectCreateResponse(std::string_view body);
std::optional<std::string> formatSupabaseAPIKeysResponse(std::string_view body, bool reveal);

void printSupabaseProjectsListResponse(Console& console, std::string_view body, bool json);
void printSupabaseProjectCreateResponse(Console& console, std::string_view body, bool json);
// Without reveal a reply that cannot be masked is refused and nothing is printed.
Status printSupabaseAPIKeysResponse(Console& console, std::string_view body, bool json,
                                    bool reveal);

// The refusals, for callers that print API-key replies on paths of their own.
inline constexpr std::string_view supabaseAPIKeysRefusal =
    "refusing to print unredacted Supabase API keys; use --reveal only when you "
    "intentionally need full key values";
inline constexpr std::string_view supabaseAPIKeysJSONRefusal =
    "refusing to print unredacted Supabase API key JSON; use --reveal only when you "
    "intentionally need full key values";
// Stands for the body of an error reply that cannot be masked.
inline constexpr std::string_view supabaseAPIKeysWithheldBody =
    "(reply body withheld: it may hold API keys)";

}  // namespace orvanta::cli
