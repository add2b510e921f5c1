/*
 * Implements the handoff command group, whose create and get subcommands each send one platform
 * request and print the reply. create picks the body key from the flags and the target word: --app
 * beats --provider, which beats a target starting with "app_". Any other target is sent as
 * provider_id. get sends the session id as an escaped path segment. Both hand the reply to
 * printSession, which either passes it on raw under --json or prints it as session lines.
 * handoffGroup builds the group once, and both handoff and handoffCommandSpec read that same
 * group.
 */
#include "internal/cli/apps/handoff.h"

#include <tuple>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/request_input.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {
namespace {

// Also the exact text of the usage error handoffCreate returns for fewer than two words.
constexpr const char* createUsage =
    "orvanta handoff create <provider-or-app> <action-id> --input '{...}' [--json]";
constexpr const char* getUsage = "orvanta handoff get <session-id> [--json]";

// The create reply's `data`; a get reply's also holds `error`.
struct cliHandoffCreated {
  std::string ID;
  std::string Status;
  std::string ContinuationURL;

  // The reply decoder reads through these pairs; a member of the wrong type, such as a numeric
  // "id", makes the whole decode fail.
  static constexpr auto jsonFields() {
    using R = cliHandoffCreated;
    return std::tuple{field("id", &R::ID), field("status", &R::Status),
                      field("continuation_url", &R::ContinuationURL)};
  }
};

struct cliHandoffSession {
  std::string ID;
  std::string Status;
  std::string ContinuationURL;
  std::string Error;

  static constexpr auto jsonFields() {
    using R = cliHandoffSession;
    return std::tuple{field("id", &R::ID), field("status", &R::Status),
                      field("continuation_url", &R::ContinuationURL), field("error", &R::Error)};
  }
};

// The create body, its keys in sorted order.
Result<std::string> createBody(std::string_view actionID, std::string_view targetKey,
                               std::string_view target, const JSON& input) {
  JSONWriter w;
  // Writing the target key before or after input keeps the keys sorted (action_id, app_id, input,
  // provider_id), and only one of app_id and provider_id is ever written.
  w.beginObject().member("action_id", actionID);
  if (targetKey == "app_id") w.member("app_id", target);
  w.member("input", input);
  if (targetKey == "provider_id") w.member("provider_id", target);
  w.endObject();
  return w.finish();
}

// Empty fields still print, so a session with no members gives "handoff  \n" with two spaces.
std::string sessionLines(const cliHandoffCreated& session) {
  std::string text = "handoff " + session.ID + " " + session.Status + "\n";
  if (!session.ContinuationURL.empty()) text += "continue: " + session.ContinuationURL + "\n";
  return text;
}

std::string sessionLines(const cliHandoffSession& session) {
  // Reuses the create layout, so the error line always comes last.
  std::string text =
      sessionLines(cliHandoffCreated{session.ID, session.Status, session.ContinuationURL});
  if (!session.Error.empty()) text += "error: " + session.Error + "\n";
  return text;
}

// With json the body byte for byte; otherwise the lines of the session, or,
// when the reply does not read, the body as text for a person (its terminal
// controls escaped).
template <class R>
void printSession(Context& ctx, std::string_view reply, bool json) {
  // The reply is not parsed here, so even an undecodable body passes through unchanged.
  if (json) {
    printJSON(ctx.console, reply);
    return;
  }
  // A reply without `data` still reads, as a session without members.
  if (auto session = decodeData<R>(reply, missingData::emptyRecord)) {
    ctx.out(sessionLines(*session));
    return;
  }
  // Reached when a member has the wrong type, e.g. {"data":{"id":5}} prints that body as text.
  ctx.out(reply);
  ctx.out("\n");
}

commandSpec handoffRecord(std::vector<std::string> words, std::string summary, std::string usage,
                          std::string toolID, std::vector<flagSpec> flags) {
  // Prefixing "handoff" makes each subcommand's words the full command path.
  words.insert(words.begin(), "handoff");
  commandSpec spec = makeCommandSpec(std::move(words), std::move(summary), std::move(usage));
  spec.ToolID = std::move(toolID);
  spec.Category = "apps";
  spec.Flags = std::move(flags);
  return spec;
}

const commandGroup& handoffGroup() {
  // A function-local static is built on the first call only, and the language makes that first
  // construction happen once even under concurrent calls.
  static const commandGroup group{
      groupHeader({"handoff"}, "Create and inspect Handoff Sessions.",
                  "orvanta handoff <create|get>", "apps",
                  "Handoff Sessions let an API or CLI call a website action and return a Orvanta "
                  "login-gated continuation URL for a human to finish."),
      {
          {"create", handoffCreate,
           [] {
             return handoffRecord({"create"},
                                  "Create a handoff session for an app or external provider.",
                                  createUsage, "handoff.sessions.create",
                                  {{"--input", "json", "Action input object."},
                                   {"--app", "app_id", "Force TarvelApp app id mode."},
                                   {"--provider", "url", "Force external webhook provider mode."},
                                   jsonFlag()});
           }},
          {"get", handoffGet,
           [] {
             return handoffRecord({"get"}, "Read a handoff session.", getUsage,
                                  "handoff.sessions.get", {jsonFlag()});
           }},
      }};
  return group;
}

}  // namespace

Status handoffCreate(Context& ctx, Args args) {
  // Returns before any input is parsed, so nothing is sent.
  if (args.size() < 2) return Error(std::string("usage: ") + createUsage);
  const std::string& target = args[0];
  const std::string& actionID = args[1];
  // Flags are sought only after the two positional words; a flag in either of the first two places
  // becomes the target or action id.
  Args flags = args.subspan(2);
  std::string inputText = flagValue(flags, "--input");
  // An absent or empty --input becomes "{}"; an array or malformed text fails here before any
  // request.
  ORV_ASSIGN_OR_RETURN(JSON input, decodeInputObject(inputText.empty() ? "{}" : inputText));
  // A flag beats the target's form, and --app beats --provider.
  std::string app = flagValue(flags, "--app");
  std::string provider = flagValue(flags, "--provider");
  std::string_view targetKey = "provider_id";
  std::string_view targetID = target;
  if (!app.empty()) {
    targetKey = "app_id";
    // The flag's value is used verbatim, leading spaces included, and the positional target is
    // then ignored.
    targetID = app;
  } else if (!provider.empty()) {
    targetID = provider;
  } else if (target.starts_with("app_")) {
    targetKey = "app_id";
  }
  ORV_ASSIGN_OR_RETURN(std::string body, createBody(actionID, targetKey, targetID, input));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", "/v1/handoff/sessions", std::move(body)));
  printSession<cliHandoffCreated>(ctx, reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status handoffGet(Context& ctx, Args args) {
  if (args.empty()) return Error(std::string("usage: ") + getUsage);
  // Rejects ids such as ".." and escapes the rest, so "a/..?b" is sent as "a%2F..%3Fb".
  ORV_ASSIGN_OR_RETURN(std::string session, idPathSegment("session id", args[0]));
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", "/v1/handoff/sessions/" + session));
  // Only words after the id count as flags, so "get --json" reads a session whose id is "--json".
  printSession<cliHandoffSession>(ctx, reply, hasFlag(args.subspan(1), "--json"));
  return okStatus();
}

// Subcommand names match case-sensitively, so "Create" gets the group usage error, and no words
// print the group help.
Status handoff(Context& ctx, Args args) { return dispatchGroup(ctx, handoffGroup(), args); }

commandSpec handoffCommandSpec() { return groupCommandSpec(handoffGroup()); }

}  // namespace orvanta::cli
