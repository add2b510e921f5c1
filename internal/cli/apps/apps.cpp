/*
 * Builds the "apps" command tree: "apps doctor", "apps api publish|show|call" and "apps commands
 * publish|list|show". Each verb handler checks its positional arguments, escapes the ids into a
 * "/v1/apps/<app>..." path, sends one request through send, and prints the reply as compact JSON,
 * pretty JSON or through a reply formatter. The command groups are function-local statics built on
 * first use and run by dispatchGroup. The list of flags that take values is derived from those
 * groups' help records, so positional lookups skip flag values. Exported helpers pick positional
 * words and read manifest JSON from --file or --manifest.
 */
#include "internal/cli/apps/apps.h"

#include <vector>

#include "internal/cli/apps/app_doctor.h"
#include "internal/cli/apps/apps_output.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/positional.h"
#include "internal/cli/frame/request_input.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// The largest manifest file read.
constexpr std::size_t manifestFileMaxBytes = 16 * 1024 * 1024;

// Each usage string is used both in its help record and in the "usage: " error its handler
// returns, so changing it changes both.
constexpr const char* apiPublishUsage =
    "orvanta apps api publish <app-id> (--file manifest.json | --manifest '{...}') [--json]";
constexpr const char* apiCallUsage =
    "orvanta apps api call <app-id> <endpoint-id> --input '{...}' [--json]";
constexpr const char* commandsPublishUsage =
    "orvanta apps commands publish <app-id> (--file manifest.json | --manifest '{...}') [--json]";
constexpr const char* commandsShowUsage =
    "orvanta apps commands show <app-id> <command-id> [--json]";

// Every record of the group is in the category "apps".
commandSpec appsRecord(std::vector<std::string> words, std::string summary, std::string usage,
                       std::string toolID = "", std::vector<flagSpec> flags = {},
                       std::vector<std::string> examples = {}) {
  // Putting "apps" first turns words such as {"api", "publish"} into the full path "apps api
  // publish".
  words.insert(words.begin(), "apps");
  commandSpec spec = makeCommandSpec(std::move(words), std::move(summary), std::move(usage));
  spec.ToolID = std::move(toolID);
  spec.Category = "apps";
  spec.Flags = std::move(flags);
  spec.Examples = std::move(examples);
  return spec;
}

// Both manifest sources are offered, but appAPIManifestBytes reads --file first and ignores
// --manifest whenever --file is non-empty.
std::vector<flagSpec> manifestFlags() {
  return {{"--file", "path", "Manifest JSON file."},
          {"--manifest", "json", "Inline manifest JSON."},
          jsonFlag()};
}

commandSpec apiPublishSpec() {
  return appsRecord({"api", "publish"}, "Publish an app API manifest.", apiPublishUsage,
                    "apps.api.publish", manifestFlags(),
                    {"orvanta apps api publish app_123 --file app-api.json --json"});
}

commandSpec apiShowSpec() {
  return appsRecord({"api", "show"}, "Show one app API manifest.",
                    "orvanta apps api show <app-id> [--json]", "apps.api.show", {jsonFlag()});
}

commandSpec apiCallSpec() {
  return appsRecord(
      {"api", "call"}, "Call one published app API endpoint.", apiCallUsage, "apps.api.invoke",
      {{"--input", "json", "Endpoint input object."}, jsonFlag()},
      {"orvanta apps api call app_123 create-note --input '{\"text\":\"hello\"}' --json"});
}

// The commands verbs pass an empty tool id, while every api verb names one such as
// "apps.api.publish".
commandSpec commandsPublishSpec() {
  return appsRecord({"commands", "publish"}, "Publish an app command manifest.",
                    commandsPublishUsage, "", manifestFlags(),
                    {"orvanta apps commands publish app_123 --file app-commands.json --json"});
}

commandSpec commandsListSpec() {
  return appsRecord({"commands", "list"}, "List app commands.",
                    "orvanta apps commands list <app-id> [--json]", "", {jsonFlag()});
}

commandSpec commandsShowSpec() {
  return appsRecord({"commands", "show"}, "Show one app command.", commandsShowUsage, "",
                    {jsonFlag()});
}

// "/v1/apps/<app>" followed by `rest`, the id escaped as one path segment.
Result<std::string> appPath(std::string_view appID, std::string_view rest) {
  // An id that idPathSegment rejects is returned as an error naming "app id", and no path is
  // built.
  ORV_ASSIGN_OR_RETURN(std::string app, idPathSegment("app id", appID));
  return "/v1/apps/" + app + std::string(rest);
}

// A failed request returns its error before anything is printed. With a null formatter, --json
// prints the reply compactly and its absence pretty-prints it. Otherwise printRendered receives
// the --json choice.
Status send(Context& ctx, Args args, std::string_view method, const std::string& path,
            std::optional<std::string> body, replyFormatter format) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, method, path, std::move(body)));
  if (format == nullptr) {
    if (hasFlag(args, "--json")) {
      printJSON(ctx.console, reply);
    } else {
      printPrettyJSON(ctx.console, reply);
    }
    return okStatus();
  }
  printRendered(ctx.console, reply, hasFlag(args, "--json"), format);
  return okStatus();
}

// Shared by both publish verbs. With no arguments it prints help instead of an error. The order is
// app id, then manifest, then path, so a missing manifest is reported before a bad app id. The
// manifest text becomes the PUT body unchanged.
Status publish(Context& ctx, Args args, commandSpec (*spec)(), std::string_view rest,
               replyFormatter format) {
  if (args.empty()) return printRecordHelp(ctx.console, spec(), false);
  std::string appID = appAPIFirstPositionalArg(args);
  if (appID.empty()) return Error("app id is required");
  ORV_ASSIGN_OR_RETURN(std::string manifest, appAPIManifestBytes(args, spec().Usage));
  ORV_ASSIGN_OR_RETURN(std::string path, appPath(appID, rest));
  return send(ctx, args, "PUT", path, std::move(manifest), format);
}

// Shared by "api show" and "commands list". It sends a GET with no body to the same path suffix
// its publish counterpart writes to.
Status show(Context& ctx, Args args, commandSpec (*spec)(), std::string_view rest,
            replyFormatter format) {
  if (args.empty()) return printRecordHelp(ctx.console, spec(), false);
  std::string appID = appAPIFirstPositionalArg(args);
  if (appID.empty()) return Error("app id is required");
  ORV_ASSIGN_OR_RETURN(std::string path, appPath(appID, rest));
  return send(ctx, args, "GET", path, std::nullopt, format);
}

Status appsAPIPublish(Context& ctx, Args args) {
  return publish(ctx, args, apiPublishSpec, "/api", formatAppAPIManifestResponse);
}

Status appsAPIShow(Context& ctx, Args args) {
  return show(ctx, args, apiShowSpec, "/api", formatAppAPIManifestResponse);
}

Status appsAPICall(Context& ctx, Args args) {
  // Two words are needed before any work starts. "call app_1 --json" passes this check, but if no
  // second positional word is found, it fails below with the usage error.
  if (args.size() < 2) return printRecordHelp(ctx.console, apiCallSpec(), false);
  std::string appID = appAPIFirstPositionalArg(args);
  std::string endpointID = secondPositionalArg(args);
  if (appID.empty() || endpointID.empty()) return Error(std::string("usage: ") + apiCallUsage);
  // An absent or blank --input defaults to "{}", so the endpoint is invoked with an empty object.
  std::string inputText = trimSpace(flagValue(args, "--input"));
  ORV_ASSIGN_OR_RETURN(JSON input, decodeInputObject(inputText.empty() ? "{}" : inputText));
  // The endpoint id is escaped as its own segment, giving a path such as
  // "/v1/apps/app_123/api/create-note/invoke".
  ORV_ASSIGN_OR_RETURN(std::string endpoint, idPathSegment("endpoint id", endpointID));
  ORV_ASSIGN_OR_RETURN(std::string path, appPath(appID, "/api/" + endpoint + "/invoke"));
  // The request body wraps the decoded input as {"input": <object>}.
  JSONWriter w;
  w.beginObject().member("input", input).endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  // No formatter is passed, so the endpoint's reply is printed as raw or pretty JSON.
  return send(ctx, args, "POST", path, std::move(body), nullptr);
}

Status appsCommandsPublish(Context& ctx, Args args) {
  return publish(ctx, args, commandsPublishSpec, "/commands", formatAppCommandsResponse);
}

Status appsCommandsList(Context& ctx, Args args) {
  return show(ctx, args, commandsListSpec, "/commands", formatAppCommandsResponse);
}

Status appsCommandsShow(Context& ctx, Args args) {
  // As in appsAPICall, this needs two words, and both positionals must then be found or the usage
  // error is returned.
  if (args.size() < 2) return printRecordHelp(ctx.console, commandsShowSpec(), false);
  std::string appID = appAPIFirstPositionalArg(args);
  std::string commandID = secondPositionalArg(args);
  if (appID.empty() || commandID.empty()) return Error(std::string("usage: ") + commandsShowUsage);
  ORV_ASSIGN_OR_RETURN(std::string command, idPathSegment("command id", commandID));
  ORV_ASSIGN_OR_RETURN(std::string path, appPath(appID, "/commands/" + command));
  return send(ctx, args, "GET", path, std::nullopt, formatAppCommandResponse);
}

const commandGroup& apiGroup() {
  // Initialized once, on the first call; later calls return the same group.
  static const commandGroup group{
      .header = groupHeader({"apps", "api"}, "Manage one app API surface.",
                            "orvanta apps api <publish|show|call>", "apps"),
      .verbs =
          {
              {"publish", appsAPIPublish, apiPublishSpec},
              {"show", appsAPIShow, apiShowSpec},
              {"call", appsAPICall, apiCallSpec},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

const commandGroup& commandsGroup() {
  static const commandGroup group{
      .header = groupHeader({"apps", "commands"}, "Manage app-published CLI commands.",
                            "orvanta apps commands <publish|list|show>", "apps"),
      .verbs =
          {
              {"publish", appsCommandsPublish, commandsPublishSpec},
              {"list", appsCommandsList, commandsListSpec},
              {"show", appsCommandsShow, commandsShowSpec},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

Status appsAPI(Context& ctx, Args args) { return dispatchGroup(ctx, apiGroup(), args); }

Status appsCommands(Context& ctx, Args args) { return dispatchGroup(ctx, commandsGroup(), args); }

const commandGroup& appsGroup() {
  // The api and commands verbs build their help records from their subgroups through lambdas, so
  // the top-level help stays in step with the subgroup definitions.
  static const commandGroup group{
      .header = groupHeader(
          {"apps"}, "Publish and call APIs or commands exposed by deployed apps.",
          "orvanta apps <doctor|api|commands>", "apps",
          "App APIs expose selected routes; App Commands provide agent-friendly `orvanta run` "
          "entrypoints and optional web/handoff bindings. The app doctor gives agents a "
          "generic integration guardrail for arbitrary projects without forcing a template."),
      .verbs =
          {
              {"doctor", appsDoctor, appsDoctorCommandSpec},
              {"api", appsAPI, [] { return groupCommandSpec(apiGroup()); }},
              {"commands", appsCommands, [] { return groupCommandSpec(commandsGroup()); }},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

// Every verb of "apps api" and "apps commands" passes over the values of
// all the flags that their help records give a value placeholder.
const valueFlagList& appAPIValueFlags() {
  // Built once, on first use. In "apps api call --input '{}' app_1 ep", the "{}" is treated as the
  // value of --input, not as the app id.
  static const valueFlagList flags = joinValueFlags(
      valueFlagsOf(groupCommandSpec(apiGroup())), valueFlagsOf(groupCommandSpec(commandsGroup())));
  return flags;
}

}  // namespace

// Exposes the same flag list for callers outside this file.
bool appAPITakesValueFlag(std::string_view word) { return isValueFlag(word, appAPIValueFlags()); }

std::string appAPIFirstPositionalArg(Args words) {
  return positionalWord(words, appAPIValueFlags());
}

std::string secondPositionalArg(Args words) {
  // Adds the common value flags to the apps flags. Index 1 selects the second positional word,
  // after the app id.
  static const valueFlagList flags = joinValueFlags(commonValueFlags(), appAPIValueFlags());
  return positionalWord(words, flags, 1);
}

Result<std::string> appAPIManifestBytes(Args words, std::string_view usage) {
  // --file takes precedence. A blank or whitespace-only path counts as absent and falls through to
  // --manifest.
  std::string file = trimSpace(flagValue(words, "--file"));
  if (!file.empty()) {
    // The read is capped at manifestFileMaxBytes, and a read failure is wrapped with "read
    // manifest file".
    auto content = readRegularFile(file, manifestFileMaxBytes);
    if (!content) return Error::wrap("read manifest file", content.error());
    // The file is only checked for valid JSON; its bytes are returned as read, not re-serialized.
    if (!isValidJSON(*content)) return Error("manifest file must contain JSON");
    return std::move(*content);
  }
  std::string inlineText = trimSpace(flagValue(words, "--manifest"));
  if (!inlineText.empty()) {
    if (!isValidJSON(inlineText)) return Error("--manifest must be JSON");
    return inlineText;
  }
  // With neither flag given, the caller's usage string becomes the error message.
  return Error("usage: " + std::string(usage));
}

// Top-level entry for "apps": dispatchGroup routes the first word to doctor, api or commands.
Status apps(Context& ctx, Args args) { return dispatchGroup(ctx, appsGroup(), args); }

// Builds the help record for the whole apps group from the same static group that apps dispatches
// through.
commandSpec appsCommandSpec() { return groupCommandSpec(appsGroup()); }

}  // namespace orvanta::cli
