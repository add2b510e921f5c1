/*
 * Renders three platform replies as plain text: an app's API surface, its command list and a
 * single app command. Each renderer decodes the reply's `data` member into the record structs
 * below, whose `jsonFields` tables pair JSON keys with members. A failed decode, or an empty key
 * id (surface app id, app id, command id), answers nullopt, meaning the reply is not recognised.
 * Lists may sit nested in the surface or app or beside it in `data`, and `nestedOrBeside` chooses
 * between them. Lines are built with `writeField` and `tableLine`, and trailing newlines are
 * trimmed from the result.
 */
#include "internal/cli/apps/apps_output.h"

#include <tuple>
#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/json_record.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

struct cliAppAPIEndpoint {
  std::string EndpointID;
  std::string Name;
  std::string Method;
  std::string Path;
  std::string Description;

  // Each entry pairs a JSON key with the member it fills; the tests show a key of the wrong type
  // (an `app_id` that is a number) rejecting the whole reply.
  static constexpr auto jsonFields() {
    using R = cliAppAPIEndpoint;
    return std::tuple{field("endpoint_id", &R::EndpointID), field("name", &R::Name),
                      field("method", &R::Method), field("path", &R::Path),
                      field("description", &R::Description)};
  }
};

struct cliAppAPISurface {
  std::string AppID;
  std::string Visibility;
  std::string Status;
  std::string BaseURL;
  std::string Description;
  std::vector<cliAppAPIEndpoint> Endpoints;

  static constexpr auto jsonFields() {
    using R = cliAppAPISurface;
    return std::tuple{field("app_id", &R::AppID),
                      field("visibility", &R::Visibility),
                      field("status", &R::Status),
                      field("base_url", &R::BaseURL),
                      field("description", &R::Description),
                      field("endpoints", &R::Endpoints)};
  }
};

// The endpoints are read inside the surface and, for replies that list them
// beside it, from `data` itself.
struct cliAppAPIManifestData {
  cliAppAPISurface Surface;
  std::vector<cliAppAPIEndpoint> Endpoints;

  static constexpr auto jsonFields() {
    using R = cliAppAPIManifestData;
    return std::tuple{field("surface", &R::Surface), field("endpoints", &R::Endpoints)};
  }
};

struct cliAppCommandRow {
  std::string ID;
  std::string Name;
  std::string Visibility;
  std::string Status;
  std::string ApprovalStatus;
  // Defaults to false when the key is absent; a non-boolean value such as "yes" makes the decode
  // fail, per the tests.
  bool RequiresHandoff = false;

  static constexpr auto jsonFields() {
    using R = cliAppCommandRow;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("visibility", &R::Visibility),
                      field("status", &R::Status),
                      field("approval_status", &R::ApprovalStatus),
                      field("requires_handoff", &R::RequiresHandoff)};
  }
};

struct cliAppCommandsApp {
  std::string ID;
  std::string Name;
  std::vector<cliAppCommandRow> Commands;

  static constexpr auto jsonFields() {
    using R = cliAppCommandsApp;
    return std::tuple{field("id", &R::ID), field("name", &R::Name),
                      field("commands", &R::Commands)};
  }
};

// The commands are read inside the app and, for replies that list them
// beside it, from `data` itself.
struct cliAppCommandsData {
  cliAppCommandsApp App;
  std::vector<cliAppCommandRow> Commands;

  static constexpr auto jsonFields() {
    using R = cliAppCommandsData;
    return std::tuple{field("app", &R::App), field("commands", &R::Commands)};
  }
};

struct cliAppCommand {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Visibility;
  std::string Status;
  std::string ApprovalStatus;
  bool RequiresHandoff = false;
  // Kept as raw JSON; the command renderer prints it only when it is a non-empty object.
  JSON WebBinding;

  static constexpr auto jsonFields() {
    using R = cliAppCommand;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("description", &R::Description),
                      field("visibility", &R::Visibility),
                      field("status", &R::Status),
                      field("approval_status", &R::ApprovalStatus),
                      field("requires_handoff", &R::RequiresHandoff),
                      field("web_binding", &R::WebBinding)};
  }
};

struct cliAppCommandData {
  cliAppCommand Command;

  static constexpr auto jsonFields() {
    return std::tuple{field("command", &cliAppCommandData::Command)};
  }
};

// The nested list wins when it has entries, otherwise the one beside it is used (possibly also
// empty). Example: a surface without endpoints and `data.endpoints` holding one entry shows that
// entry. The returned reference points into the decoded data, so it must not outlive it.
template <class T>
const std::vector<T>& nestedOrBeside(const std::vector<T>& nested, const std::vector<T>& beside) {
  return nested.empty() ? beside : nested;
}

}  // namespace

std::optional<std::string> formatAppAPIManifestResponse(std::string_view body) {
  auto data = decodeData<cliAppAPIManifestData>(body);
  // A surface without an app id is treated as unrecognised, so `{"surface":{}}` yields nullopt.
  if (!data || data->Surface.AppID.empty()) return std::nullopt;
  const cliAppAPISurface& surface = data->Surface;
  // An empty status still leaves the separating space, giving "App API app_1 " as the title.
  std::string text = "App API " + surface.AppID + " " + surface.Status + "\n";
  writeField(text, "visibility", surface.Visibility);
  writeField(text, "base_url", surface.BaseURL);
  writeField(text, "description", surface.Description);
  const auto& endpoints = nestedOrBeside(surface.Endpoints, data->Endpoints);
  if (!endpoints.empty()) {
    text += "Endpoints:\n";
    for (const cliAppAPIEndpoint& endpoint : endpoints) {
      // Every column but the last is padded to its width and then followed by one space.
      // "create-note" (11 chars) is padded to 24 and "POST" to 6, so the path starts at column 32.
      // A longer id (31 chars) gets only the single space, so the rest of the line shifts right.
      text += "  " + tableLine({endpoint.EndpointID, endpoint.Method, endpoint.Path}, {24, 6});
      if (!endpoint.Description.empty()) text += "    " + endpoint.Description + "\n";
    }
  }
  // The text ends without a newline, leaving the final line break to whoever prints it.
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatAppCommandsResponse(std::string_view body) {
  auto data = decodeData<cliAppCommandsData>(body);
  if (!data || data->App.ID.empty()) return std::nullopt;
  std::string text = "App commands " + data->App.ID + "\n";
  for (const cliAppCommandRow& command : nestedOrBeside(data->App.Commands, data->Commands)) {
    // Widths 28, 14 and 10 pad id, visibility and status. The name comes last and is unpadded, so
    // a row without a name ends in the status column's padding.
    text += "  " +
            tableLine({command.ID, command.Visibility, command.Status, command.Name}, {28, 14, 10});
    if (!command.ApprovalStatus.empty()) text += "    approval: " + command.ApprovalStatus + "\n";
    if (command.RequiresHandoff) text += "    handoff: yes\n";
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatAppCommandResponse(std::string_view body) {
  auto data = decodeData<cliAppCommandData>(body);
  if (!data || data->Command.ID.empty()) return std::nullopt;
  const cliAppCommand& command = data->Command;
  // The name is the title. An empty name leaves an empty first line, so the command id still
  // follows on the next line.
  std::string text = command.Name + "\n";
  writeField(text, "id", command.ID);
  writeField(text, "description", command.Description);
  writeField(text, "visibility", command.Visibility);
  writeField(text, "status", command.Status);
  writeField(text, "approval", command.ApprovalStatus);
  // Only a true flag produces a line; false and absent look the same.
  if (command.RequiresHandoff) writeField(text, "handoff", "yes");
  // An empty object `{}` prints nothing. `plainValue` renders an object in map form with sorted
  // keys, such as "map[mode:redirect url:...]".
  if (command.WebBinding.is_object() && !command.WebBinding.empty()) {
    writeField(text, "web", plainValue(command.WebBinding));
  }
  return trimTrailingNewlines(text);
}

}  // namespace orvanta::cli
