/*
 * Resolves the reference of the run command to an app id and a command id, posts the input to that
 * command's invoke path, and prints the reply. A canonical "app:" reference or an --app flag needs
 * no lookup. Any other reference costs one GET to service search, whose hits commandCandidates
 * filters down; exactly one candidate must remain. runCommand orders its checks so that a
 * malformed input or reference stops the command before any request is sent.
 */
#include "internal/cli/apps/run.h"

#include <set>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/request_input.h"
#include "internal/servicecatalog/metadata.h"
#include "internal/support/json.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

constexpr std::string_view appPrefix = "app:";

// An operation id as it goes into a command line to paste: as it is when it
// holds only letters, digits, "-", "_", "." and ":", shell-quoted otherwise
// (the ids come from other people's manifests).
std::string pastableRef(const std::string& ref) {
  return isPlainWord(ref, "-_.:") ? ref : shellQuote(ref);
}

// The candidates of the search reply: operation ids of app-command hits
// that end with "." and the reference.
std::vector<std::string> commandCandidates(const servicecatalog::serviceSearchEnvelope& reply,
                                           std::string_view ref) {
  // The suffix starts with "." so that "create" matches "app:a.notes.create" and "app:b.create",
  // but not "app:b.notecreate" or "app:b.create.draft". Operations listed under a hit whose id
  // lacks "app:" are skipped, even when they match.
  const std::string suffix = "." + std::string(ref);
  std::vector<std::string> candidates;
  for (const servicecatalog::SearchResult& hit : reply.data) {
    if (!hit.id.starts_with(appPrefix)) continue;
    for (const std::string& operation : hit.matched_operations) {
      if (operation.starts_with(appPrefix) && operation.ends_with(suffix)) {
        candidates.push_back(operation);
      }
    }
  }
  // The same operation can be listed twice, or under two hits; it still counts as one candidate
  // after deduplication.
  return uniqueStrings(candidates);
}

Result<runCommandTarget> splitCandidate(const std::string& candidate) {
  // This needs the candidate to start with "app:", which commandCandidates ensures. It cuts at the
  // first dot, so "app:a.notes.create" gives app "a" and command "notes.create". "app:.y" has an
  // empty app and is refused.
  std::string_view rest = std::string_view(candidate).substr(appPrefix.size());
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) {
    return Error("resolved command ref is invalid");
  }
  return runCommandTarget{std::string(rest.substr(0, dot)), std::string(rest.substr(dot + 1))};
}

Error ambiguous(std::string_view ref, const std::vector<std::string>& candidates) {
  // Each line is a complete command to paste, with an empty input object.
  std::string text = "command " + quote(ref) + " is ambiguous. Use a canonical ref:\n";
  for (const std::string& candidate : candidates) {
    text += "  orvanta run " + pastableRef(candidate) + " --input '{}'\n";
  }
  return Error(trimTrailingNewlines(text));
}

Result<std::string> invokeBody(const JSON& input, bool open) {
  JSONWriter w;
  w.beginObject().member("input", input);
  // The "open" member is written only when it is true, so a plain invoke body is just
  // {"input":...}.
  if (open) w.member("open", true);
  w.endObject();
  return w.finish();
}

}  // namespace

std::vector<std::string> uniqueStrings(const std::vector<std::string>& texts) {
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const std::string& text : texts) {
    std::string trimmed = trimSpace(text);
    // Duplicates are judged on the trimmed text, so " b " and "b" count as the same and the first
    // one seen is kept.
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    unique.push_back(std::move(trimmed));
  }
  return unique;
}

std::string runSearchPath(std::string_view ref) {
  return "/v1/services/search?" + encodeQuery({{"limit", {"20"}}, {"q", {std::string(ref)}}});
}

Result<runCommandTarget> resolveShortRunCommandRef(Context& ctx, std::string_view ref) {
  // A request failure, such as a non-2xx status, is passed on as it is.
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", runSearchPath(ref)));
  auto hits = servicecatalog::decodeServiceSearchEnvelope(reply);
  // The envelope fails to decode when its members have the wrong shape, for example when
  // matched_operations is a text instead of a list.
  if (!hits) return Error("failed to parse service search response");
  std::vector<std::string> candidates = commandCandidates(*hits, ref);
  if (candidates.empty()) {
    return Error("command " + quote(ref) + " not found; use `orvanta search " + quote(ref) +
                 "` to discover commands");
  }
  if (candidates.size() > 1) return ambiguous(ref, candidates);
  return splitCandidate(candidates[0]);
}

Result<runCommandTarget> resolveRunCommandRef(Context& ctx, std::string_view ref,
                                              std::string_view appID) {
  std::string trimmedRef = trimSpace(ref);
  std::string trimmedApp = trimSpace(appID);
  // With --app, the whole trimmed reference becomes the command id, even when it looks canonical:
  // "app:a.b" with --app z gives command "app:a.b".
  if (!trimmedApp.empty()) return runCommandTarget{trimmedApp, trimmedRef};
  if (!trimmedRef.starts_with(appPrefix)) return resolveShortRunCommandRef(ctx, trimmedRef);
  std::string_view rest = std::string_view(trimmedRef).substr(appPrefix.size());
  std::size_t dot = rest.find('.');
  // Only the first dot splits the reference, and both parts are trimmed: " app: a1 . x.y " gives
  // app "a1" and command "x.y".
  if (dot != std::string_view::npos) {
    std::string app = trimSpace(rest.substr(0, dot));
    std::string command = trimSpace(rest.substr(dot + 1));
    if (!app.empty() && !command.empty()) return runCommandTarget{app, command};
  }
  return Error("canonical command ref must be app:<app-id>.<command-id>");
}

Status runCommand(Context& ctx, Args args) {
  std::string ref = firstPositionalArg(args);
  if (ref.empty()) return Error("command ref is required");
  const std::string appID = flagValue(args, "--app");
  std::string inputText = trimSpace(flagValue(args, "--input"));
  // A blank or missing --input stands for {}. A decode error is held here and reported later, at a
  // point that depends on the kind of reference.
  Result<JSON> input = decodeInputObject(inputText.empty() ? "{}" : inputText);
  // A malformed input is refused before the search a short reference needs;
  // a malformed canonical reference is reported first.
  const bool searches = trimSpace(appID).empty() && !trimSpace(ref).starts_with(appPrefix);
  if (searches && !input) return input.error();
  ORV_ASSIGN_OR_RETURN(runCommandTarget target, resolveRunCommandRef(ctx, ref, appID));
  // For canonical and --app references, a bad reference is reported before a bad input: "app:x"
  // with --input [1] gives the reference error.
  if (!input) return input.error();
  // The tests show "/" and spaces being percent-encoded here and ".." being refused, so each id
  // stays a single path segment.
  ORV_ASSIGN_OR_RETURN(std::string app, idPathSegment("app id", target.AppID));
  ORV_ASSIGN_OR_RETURN(std::string command, idPathSegment("command id", target.CommandID));
  ORV_ASSIGN_OR_RETURN(std::string body, invokeBody(*input, hasFlag(args, "--open")));
  ORV_ASSIGN_OR_RETURN(
      std::string reply,
      request(ctx, "POST", "/v1/app-commands/" + app + "/" + command + "/invoke", std::move(body)));
  // With --json the raw reply is printed. Otherwise formatRunResponse is used, and when it gives
  // nothing the reply is printed reindented instead.
  printRendered(ctx.console, reply, hasFlag(args, "--json"), formatRunResponse);
  return okStatus();
}

commandSpec runCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"run"}, "Run an app-published command.",
                      "orvanta run <command-ref> [--app app_id] --input '{...}' [--open] [--json]");
  spec.Description =
      "Invokes an AppCommand published by a Tarvel app. Use canonical refs for side-effecting "
      "commands; short refs only run when discovery finds exactly one visible match.";
  spec.Category = "apps";
  spec.Flags = {
      {"--app", "app_id", "Disambiguate a short command id."},
      {"--input", "json", "Command input object."},
      {"--open", "",
       "Ask the command to return a one-time browser bridge URL when it has a web "
       "binding."},
      jsonFlag(),
  };
  spec.Examples = {
      "orvanta run app:app_123.notes.create --input '{\"text\":\"hello\"}'",
      "orvanta run notes.create --input '{\"text\":\"hello\"}'",
  };
  return spec;
}

}  // namespace orvanta::cli
