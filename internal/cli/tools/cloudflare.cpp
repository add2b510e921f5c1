/*
 * Implements `orvanta cloudflare workers deploy`: the flags after "deploy" are checked and turned
 * into a compact JSON input, and that input is handed to `provision service` as the input of the
 * "cloudflare.workers.deploy" capability. Two static command groups, "cloudflare" and the nested
 * "workers", route the words through dispatchGroup, and only the verb "deploy" reaches
 * workersDeploy. All checks on the name, script and auth run inside cloudflareWorkerInput before
 * provision is called. A refused deploy therefore sends no request.
 */
#include "internal/cli/tools/cloudflare.h"

#include <optional>
#include <string_view>

#include "internal/cli/frame/command.h"
#include "internal/cli/tools/provision.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/support/text.h"
#include "internal/support/utf8.h"

namespace orvanta::cli {
namespace {

constexpr std::string_view deployUsageError =
    "usage: orvanta cloudflare workers deploy --name <worker-name> [--script-file path | "
    "--script '...'] [--wait] [--json]";
// The same text without its 7-character "usage: " prefix; the group help shows it under "Usage:".
constexpr std::string_view deployUsage =
    deployUsageError.substr(std::string_view("usage: ").size());

// A worker script is read whole; beyond this it is refused.
constexpr std::size_t maxScriptFileBytes = 32u << 20;

// The script is sent as a JSON text, which cannot carry invalid UTF-8: such
// a script would be deployed altered, so it is refused instead.
Result<std::string> workerScript(Args words) {
  std::string script = flagValue(words, "--script");
  // flagValue gives "" both when --script is absent and when it is given empty, so an empty inline
  // script falls through to --script-file.
  if (!script.empty()) {
    if (!isValidUtf8(script)) return Error("--script is not valid UTF-8 text");
    return script;
  }
  std::string file = flagValue(words, "--script-file");
  // When neither source is given, the empty script is returned; memberOmitEmpty then leaves
  // "script" out of the input.
  if (file.empty()) return script;
  // 32u << 20 is 33,554,432 bytes (32 MiB). A read failure, such as a missing file, is returned as
  // the command's error.
  ORV_ASSIGN_OR_RETURN(script, readRegularFile(file, maxScriptFileBytes));
  if (!isValidUtf8(script)) return Error("script file " + file + " is not valid UTF-8 text");
  return script;
}

Result<std::optional<bool>> authRequired(Args words) {
  std::string auth = trimSpace(flagValue(words, "--auth"));
  // A blank or absent --auth gives no value, so "auth_required" is not written at all.
  if (auth.empty()) return std::optional<bool>();
  // Words are compared exactly after trimming, so "REQUIRED" or "None" fall through to the error.
  if (auth == "required" || auth == "tarvel") return std::optional<bool>(true);
  if (auth == "off" || auth == "none" || auth == "false") return std::optional<bool>(false);
  return Error("--auth must be one of required, tarvel, none");
}

Status workersDeploy(Context& ctx, Args words) {
  ORV_ASSIGN_OR_RETURN(std::string input, cloudflareWorkerInput(words));
  // --confirm is always passed. In the tests it appears as "confirm":true in the job request, sent
  // right after the quote.
  Words provisionWords = {"service", "cloudflare.workers.deploy", "--input", input, "--confirm"};
  for (const char* flag : {"--wait", "--json"}) {
    if (hasFlag(words, flag)) provisionWords.emplace_back(flag);
  }
  // Each value flag is re-emitted as two words. flagValue also accepts the "--interval=1m" form,
  // which ends up split here.
  for (const char* flag : {"--timeout", "--interval"}) {
    std::string value = flagValue(words, flag);
    if (value.empty()) continue;
    provisionWords.emplace_back(flag);
    provisionWords.push_back(std::move(value));
  }
  return provision(ctx, provisionWords);
}

// "workers" must be followed by "deploy", which the catalog does not list;
// "workers" alone is a usage error.
const commandGroup& workersGroup() {
  static const commandGroup group{
      .header = makeCommandSpec({"cloudflare", "workers"}, "Cloudflare Workers commands.",
                                "orvanta cloudflare workers deploy ..."),
      .verbs = {{"deploy", workersDeploy, nullptr}},
      .noWords = onNoWords::usageError,
      .usageError = deployUsageError,
  };
  return group;
}

Status workers(Context& ctx, Args args) { return dispatchGroup(ctx, workersGroup(), args); }

const commandGroup& cloudflareGroup() {
  // The workers entry builds its spec lazily from workersGroup, so "cloudflare" help lists
  // "workers" with that group's summary.
  static const commandGroup group{
      groupHeader({"cloudflare"}, "Deploy Cloudflare Workers through Orvanta.",
                  std::string(deployUsage), "providers"),
      {
          {"workers", workers, [] { return groupCommandSpec(workersGroup()); }},
      }};
  return group;
}

}  // namespace

Status cloudflare(Context& ctx, Args args) { return dispatchGroup(ctx, cloudflareGroup(), args); }

commandSpec cloudflareCommandSpec() { return groupCommandSpec(cloudflareGroup()); }

std::map<std::string, std::string> secretFlags(const std::vector<std::string>& values) {
  // std::map keeps names sorted, so the "secrets" object below comes out in key order, for example
  // {"A":"1","B":"2"} for B=2 then A=1.
  std::map<std::string, std::string> secrets;
  for (const std::string& value : values) {
    std::size_t equals = value.find('=');
    if (equals == std::string::npos) continue;
    std::string name = trimSpace(std::string_view(value).substr(0, equals));
    if (name.empty()) continue;
    secrets[name] = value.substr(equals + 1);
  }
  return secrets;
}

Result<std::string> cloudflareWorkerInput(Args words) {
  std::string name = trimSpace(flagValue(words, "--name"));
  // The name is checked first, so a missing name is reported before any script file is opened.
  if (name.empty()) return Error("--name is required");
  ORV_ASSIGN_OR_RETURN(std::string script, workerScript(words));
  std::map<std::string, std::string> secrets = secretFlags(flagValues(words, "--secret"));
  std::string compatibilityDate = flagValue(words, "--compatibility-date");
  // This runs after the script is read, so an invalid script error takes precedence over a bad
  // --auth word.
  ORV_ASSIGN_OR_RETURN(std::optional<bool> auth, authRequired(words));
  // Scopes are trimmed, so a whitespace-only value such as "  " is omitted. The compatibility date
  // above is passed untrimmed.
  std::string scopes = trimSpace(flagValue(words, "--auth-scopes"));

  // Members in sorted key order, as a map of them would be written.
  JSONWriter w;
  w.beginObject();
  if (auth) w.member("auth_required", *auth);
  w.memberOmitEmpty("auth_scopes", scopes);
  w.memberOmitEmpty("compatibility_date", compatibilityDate);
  w.member("name", name);
  w.memberOmitEmpty("script", script);
  if (!secrets.empty()) {
    w.key("secrets").beginObject();
    for (const auto& [secret, value] : secrets) w.member(secret, value);
    w.endObject();
  }
  // Always written: true unless --no-workers-dev is present.
  w.member("workers_dev", !hasFlag(words, "--no-workers-dev"));
  w.endObject();
  return w.finish();
}

}  // namespace orvanta::cli
