// Renderers of the replies about backend projects, their managed database,
// their end-user auth realm and its users.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/support/console.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct cliProjectDatabase {
  std::string ID;                           // id
  std::string Name;                         // name
  std::string Engine;                       // engine: postgres, sqlite, ...
  std::string Provider;                     // provider
  std::string Status;                       // status
  std::string Region;                       // region
  std::string RedactedURI;                  // redacted_uri: the secret part removed
  std::string SecretRef;                    // secret_ref
  std::map<std::string, std::string> Hint;  // connection_hint: read, never shown

  static constexpr auto jsonFields() {
    using R = cliProjectDatabase;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("engine", &R::Engine),
                      field("provider", &R::Provider),
                      field("status", &R::Status),
                      field("region", &R::Region),
                      field("redacted_uri", &R::RedactedURI),
                      field("secret_ref", &R::SecretRef),
                      field("connection_hint", &R::Hint)};
  }
};

struct cliProjectAuth {
  std::string ID;                    // id
  std::string Issuer;                // issuer
  std::vector<std::string> Methods;  // methods: email_password, magic_link, ...
  std::string Status;                // status

  static constexpr auto jsonFields() {
    using R = cliProjectAuth;
    return std::tuple{field("id", &R::ID), field("issuer", &R::Issuer),
                      field("methods", &R::Methods), field("status", &R::Status)};
  }
};

struct cliProject {
  std::string ID;               // id
  std::string Name;             // name
  std::string Slug;             // slug
  std::string Status;           // status
  cliProjectDatabase Database;  // database
  cliProjectAuth Auth;          // auth
  std::string CreatedAt;        // created_at

  static constexpr auto jsonFields() {
    using R = cliProject;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("slug", &R::Slug),
                      field("status", &R::Status),
                      field("database", &R::Database),
                      field("auth", &R::Auth),
                      field("created_at", &R::CreatedAt)};
  }
};

struct cliProjectUser {
  std::string ID;              // id
  std::string Email;           // email
  std::string Status;          // status
  bool EmailVerified = false;  // email_verified
  std::string CreatedAt;       // created_at

  static constexpr auto jsonFields() {
    using R = cliProjectUser;
    return std::tuple{field("id", &R::ID), field("email", &R::Email), field("status", &R::Status),
                      field("email_verified", &R::EmailVerified),
                      field("created_at", &R::CreatedAt)};
  }
};

std::optional<std::string> formatProjectsResponse(std::string_view body);
std::optional<std::string> formatProjectResponse(std::string_view body);
std::optional<std::string> formatProjectDatabaseResponse(std::string_view body);
std::optional<std::string> formatProjectAuthResponse(std::string_view body);
std::optional<std::string> formatProjectUsersResponse(std::string_view body);
std::optional<std::string> formatProjectUserResponse(std::string_view body);

void printProjectsResponse(Console& console, std::string_view body, bool json);
void printProjectResponse(Console& console, std::string_view body, bool json);
void printProjectDatabaseResponse(Console& console, std::string_view body, bool json);
void printProjectAuthResponse(Console& console, std::string_view body, bool json);
void printProjectUsersResponse(Console& console, std::string_view body, bool json);
void printProjectUserResponse(Console& console, std::string_view body, bool json);

// Replies without a renderer of their own: with json the body unchanged,
// else re-indented.
void printPrettyOrJSON(Console& console, std::string_view body, bool json);

}  // namespace orvanta::cli
