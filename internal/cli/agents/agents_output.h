// Hosted agent replies: the records they decode into and their renderer
// pairs. The format functions answer the text, or nothing when the reply
// does not have their shape; the tool layer picks them by tool id as well.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/support/console.h"
#include "internal/support/json.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

// The public settings nested under an agent's public_config. A reply without the member leaves
// every field at its default, so a budget of 0 means no budget row is shown.
struct cliAgentPublicConfig {
  double MaxBudgetCredits = 0;
  std::vector<std::string> AllowedCapabilities;
  // Decoded but not written by formatAgentResponse.
  std::int64_t DefaultTimeoutSeconds = 0;

  // Each field pairs a reply key with a member, and the tuple lists the members the reader fills.
  // Keys absent from the reply leave the member as initialised. A key whose value has the wrong
  // type fails the whole decode, as a text allowed_capabilities does in the tests.
  static constexpr auto jsonFields() {
    using R = cliAgentPublicConfig;
    return std::tuple{field("max_budget_credits", &R::MaxBudgetCredits),
                      field("allowed_capabilities", &R::AllowedCapabilities),
                      field("default_timeout_seconds", &R::DefaultTimeoutSeconds)};
  }
};

// One agent, as listed or fetched. A non-empty ID is what formatAgentResponse takes as proof that
// the reply is an agent.
struct cliAgent {
  std::string ID;
  std::string Name;
  // Decoded but not printed.
  std::string Description;
  std::string Type;
  std::string Visibility;
  std::string Status;
  std::string LatestVersionID;
  cliAgentPublicConfig PublicConfig;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr auto jsonFields() {
    using R = cliAgent;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("description", &R::Description),
                      field("type", &R::Type),
                      field("visibility", &R::Visibility),
                      field("status", &R::Status),
                      field("latest_version_id", &R::LatestVersionID),
                      field("public_config", &R::PublicConfig),
                      field("created_at", &R::CreatedAt),
                      field("updated_at", &R::UpdatedAt)};
  }
};

// One deployed version. Version is an integer, so a fractional number like 1.5 fails the decode.
// Manifest accepts an object, and the tests show a list failing.
struct cliAgentVersion {
  std::string ID;
  std::string AgentID;
  std::int64_t Version = 0;
  std::string Runtime;
  std::string Entrypoint;
  std::string Type;
  std::string BuildStatus;
  // Neither TemplateID nor CreatedAt is printed by the version views.
  std::string TemplateID;
  std::int64_t TimeoutSeconds = 0;
  JSON Manifest;
  std::string CreatedAt;

  static constexpr auto jsonFields() {
    using R = cliAgentVersion;
    return std::tuple{field("id", &R::ID),
                      field("agent_id", &R::AgentID),
                      field("version", &R::Version),
                      field("runtime", &R::Runtime),
                      field("entrypoint", &R::Entrypoint),
                      field("type", &R::Type),
                      field("build_status", &R::BuildStatus),
                      field("template_id", &R::TemplateID),
                      field("timeout_seconds", &R::TimeoutSeconds),
                      field("manifest", &R::Manifest),
                      field("created_at", &R::CreatedAt)};
  }
};

// One run of an agent. The credit fields are doubles, so fractional amounts such as 2.5 survive,
// and DurationMillis is read from duration_ms.
struct cliAgentInvocation {
  std::string ID;
  std::string AgentID;
  std::string VersionID;
  std::string Status;
  std::optional<JSON> Output;  // any value; null counts as absent
  std::string Stdout;
  std::string Stderr;
  std::string Error;
  std::string SandboxID;
  double CostCredits = 0;
  // BaseCostCredits and MarkupCredits are decoded but not shown.
  double BaseCostCredits = 0;
  double MarkupCredits = 0;
  double TotalChargedCredits = 0;
  std::int64_t DurationMillis = 0;
  // Not printed, yet a non-object value such as "x" fails the whole invocation decode.
  JSON Input;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr auto jsonFields() {
    using R = cliAgentInvocation;
    return std::tuple{field("id", &R::ID),
                      field("agent_id", &R::AgentID),
                      field("version_id", &R::VersionID),
                      field("status", &R::Status),
                      field("output", &R::Output),
                      field("stdout", &R::Stdout),
                      field("stderr", &R::Stderr),
                      field("error", &R::Error),
                      field("sandbox_id", &R::SandboxID),
                      field("cost_credits", &R::CostCredits),
                      field("base_cost_credits", &R::BaseCostCredits),
                      field("markup_credits", &R::MarkupCredits),
                      field("total_charged_credits", &R::TotalChargedCredits),
                      field("duration_ms", &R::DurationMillis),
                      field("input", &R::Input),
                      field("created_at", &R::CreatedAt),
                      field("updated_at", &R::UpdatedAt)};
  }
};

// Decoded both from the memories list and from inside a soul's memories.
struct cliAgentMemory {
  std::string ID;
  std::string AgentID;
  std::string Content;
  std::string CreatedAt;
  std::string UpdatedAt;

  static constexpr auto jsonFields() {
    using R = cliAgentMemory;
    return std::tuple{field("id", &R::ID), field("agent_id", &R::AgentID),
                      field("content", &R::Content), field("created_at", &R::CreatedAt),
                      field("updated_at", &R::UpdatedAt)};
  }
};

// Sequence must be a JSON number, so the text "1" fails the decode. Payload takes an object or
// null, and a list fails.
struct cliAgentEvent {
  std::string ID;
  std::int64_t Sequence = 0;
  std::string EventType;
  JSON Payload;
  std::string CreatedAt;

  static constexpr auto jsonFields() {
    using R = cliAgentEvent;
    return std::tuple{field("id", &R::ID), field("sequence", &R::Sequence),
                      field("event_type", &R::EventType), field("payload", &R::Payload),
                      field("created_at", &R::CreatedAt)};
  }
};

// Metadata and CreatedAt are decoded but not shown in the artifacts table.
struct cliAgentArtifact {
  std::string ID;
  std::string Path;
  std::string ContentType;
  std::string URL;
  JSON Metadata;
  std::string CreatedAt;

  static constexpr auto jsonFields() {
    using R = cliAgentArtifact;
    return std::tuple{field("id", &R::ID),
                      field("path", &R::Path),
                      field("content_type", &R::ContentType),
                      field("url", &R::URL),
                      field("metadata", &R::Metadata),
                      field("created_at", &R::CreatedAt)};
  }
};

// One skill of a soul: its name and its files by "/"-separated relative
// path. Written back to the platform with exactly these two members; a
// skill that came without files goes back with `files` null.
struct cliAgentSoulSkill {
  std::string Name;
  // Values must be strings, so a number such as {"SKILL.md":1} fails the soul decode. The optional
  // keeps a missing files member apart from an empty map.
  std::optional<std::map<std::string, std::string>> Files;

  static constexpr auto jsonFields() {
    using R = cliAgentSoulSkill;
    return std::tuple{field("name", &R::Name), field("files", &R::Files)};
  }
};

// The editable parts of an agent, recognised by a non-empty AgentID. ProjectFiles maps a path to
// its content, and only the number of entries is printed.
struct cliAgentSoul {
  std::string AgentID;
  std::string VersionID;
  std::int64_t Version = 0;
  std::string Template;
  JSON Manifest;
  std::string AgentMD;
  std::vector<cliAgentSoulSkill> Skills;
  std::vector<cliAgentMemory> Memories;
  std::map<std::string, std::string> ProjectFiles;
  std::int64_t TimeoutSeconds = 0;

  static constexpr auto jsonFields() {
    using R = cliAgentSoul;
    return std::tuple{field("agent_id", &R::AgentID),
                      field("version_id", &R::VersionID),
                      field("version", &R::Version),
                      field("template", &R::Template),
                      field("manifest", &R::Manifest),
                      field("agent_md", &R::AgentMD),
                      field("skills", &R::Skills),
                      field("memories", &R::Memories),
                      field("project_files", &R::ProjectFiles),
                      field("timeout_seconds", &R::TimeoutSeconds)};
  }
};

// Each answers nothing for a reply it does not recognise. The list forms answer a one-line
// sentence for an empty list instead of a header, and no result ends in a newline.
std::optional<std::string> formatAgentsListResponse(std::string_view body);
std::optional<std::string> formatAgentResponse(std::string_view body);
std::optional<std::string> formatAgentVersionResponse(std::string_view body);
std::optional<std::string> formatAgentVersionsResponse(std::string_view body);
std::optional<std::string> formatAgentInvocationResponse(std::string_view body);
std::optional<std::string> formatAgentMemoriesResponse(std::string_view body);
std::optional<std::string> formatAgentEventsResponse(std::string_view body);
std::optional<std::string> formatAgentArtifactsResponse(std::string_view body);
std::optional<std::string> formatAgentSoulResponse(std::string_view body);

// With json the body is printed verbatim. Otherwise the formatter's text is printed; for a reply
// the formatter refuses, the body is re-indented when it is JSON and echoed when it is not. A
// newline follows in each case.
void printAgentsListResponse(Console& console, std::string_view body, bool json);
void printAgentResponse(Console& console, std::string_view body, bool json);
void printAgentVersionResponse(Console& console, std::string_view body, bool json);
void printAgentVersionsResponse(Console& console, std::string_view body, bool json);
void printAgentInvocationResponse(Console& console, std::string_view body, bool json);
void printAgentMemoriesResponse(Console& console, std::string_view body, bool json);
void printAgentEventsResponse(Console& console, std::string_view body, bool json);
void printAgentArtifactsResponse(Console& console, std::string_view body, bool json);
void printAgentSoulResponse(Console& console, std::string_view body, bool json);
// "Memory deleted." whatever the body holds; the body itself with json.
void printAgentMemoryDeleteResponse(Console& console, std::string_view body, bool json);

// Any value as JSON text indented by two blanks, keys sorted; its plain text
// form when it cannot be written as JSON.
std::string formatAny(const JSON& value);

// The title line of an invocation block for its exact status.
std::string agentInvocationTitle(std::string_view status);

}  // namespace orvanta::cli
