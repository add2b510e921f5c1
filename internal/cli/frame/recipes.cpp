/*
 * Builds the fixed list of quick-start recipes the CLI prints and renders them as indented
 * numbered text or as JSON. It also declares the "recipes" command and its "quickstart" alias.
 * Each recipe carries an ID, title, description and ordered steps of title, command and optional
 * notes, and defaultRecipes fixes their order. The handler picks the output form from --json. The
 * alias copies the recipes spec and replaces only its name, path, summary, usage and examples, so
 * the description, category and flags stay shared.
 */
#include "internal/cli/frame/recipes.h"

#include "internal/cli/frame/output.h"
#include "internal/support/build_settings.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// The host name of a URL: between "//" and the path, without user or port.
std::string hostOf(const std::string& url) {
  std::size_t start = url.find("//");
  // Without "//" the authority is taken from the start of the string.
  start = start == std::string::npos ? 0 : start + 2;
  std::size_t end = url.find_first_of("/?#", start);
  std::string authority =
      url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // rfind makes the last "@" end the user part.
  std::size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  // A bracketed literal holds colons of its own, so it must not be split at ":". With no "]",
  // everything after "[" is returned.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  // With no colon, find gives npos, and substr keeps the whole authority.
  return authority.substr(0, authority.find(':'));
}

// Steps are {title, command, notes}, and an empty notes string is omitted from the text output.
// The steps after the install call the project-local binary path.
recipe agentBootstrap() {
  return {
      "agent-bootstrap",
      "Bootstrap a no-context agent safely",
      "Start every fresh agent or clean terminal here. Install the latest npm package into the "
      "current project and call the local binary so stale global `orvanta` installs cannot "
      "hijack deployment.",
      {
          {"Install latest Orvanta locally", "npm install orvanta@latest --prefer-online", ""},
          {"Verify this binary is current", "./node_modules/.bin/orvanta doctor --require-latest",
           "If this fails, update the package before deploying or running paid tools."},
          {"Use local recipes from now on", "./node_modules/.bin/orvanta recipes", ""},
          {"Repair generic app integration", "./node_modules/.bin/orvanta apps doctor . --fix",
           "Adds only kelbrin.json/helper guardrails; it does not overwrite the app's business "
           "UI."},
          {"Deploy with the local binary",
           "./node_modules/.bin/orvanta deploy . --name my-next-app --full-stack --wait --json",
           ""},
      }};
}

recipe discover() {
  return {
      "discover",
      "Discover services before calling anything",
      "Start here when an agent has little context. Search returns service cards, entrypoints, "
      "availability, and command hints.",
      {
          {"Check CLI health", "orvanta doctor",
           "For no-context agents, prefer `./node_modules/.bin/orvanta doctor --require-latest` "
           "after `npm install orvanta@latest --prefer-online`."},
          {"Check login", "orvanta whoami --json",
           "Run `orvanta login` first if no Orvanta-backed API key is present."},
          {"Find full-stack app tools",
           R"(orvanta search "build app with login database api command" --json)", ""},
          {"Inspect the app service", "orvanta services show app-project-backends --json", ""},
          {"Inspect one exact tool", "orvanta tool show apps.create --json", ""},
      }};
}

recipe fullStackApp() {
  return {"full-stack-app",
          "Deploy a full-stack app",
          "Use `orvanta deploy` for normal source projects. It uploads source, queues a build, "
          "deploys to Cloudflare, and injects Orvanta auth, database, runtime API, and payment "
          "secrets when requested.",
          {
              {"Create or open a web app directory", "cd ./my-next-app", ""},
              {"Add generic Orvanta integration guardrails", "orvanta apps doctor . --fix",
               "This writes kelbrin.json and a server-side helper if they are missing; it does not "
               "force a template."},
              {"Deploy with database/auth/runtime bindings",
               "orvanta deploy . --name my-next-app --full-stack --wait --json",
               "Use `--payment-price-credits 50` to enable a paid Orvanta checkout binding."},
              {"Find the deployed app", R"(orvanta search "my-next-app" --scope owned --json)", ""},
              {"Low-level app primitive", "orvanta tool show apps.create --json",
               "Use this when an agent already has a compiled Cloudflare Worker bundle URL."},
          }};
}

recipe appAPICommand() {
  return {
      "app-api-command",
      "Expose a website as API and CLI",
      "A deployed app can publish API endpoints and optional CLI commands. Commands can bind "
      "back to a web route so agents can open a GUI when human input is needed.",
      {
          {"Publish app API endpoints",
           "orvanta apps api publish app_123 --file app-api.json --json", ""},
          {"Call an app API endpoint",
           R"(orvanta apps api call app_123 summarize --input '{"topic":"shipping"}' --json)", ""},
          {"Publish CLI/web commands",
           "orvanta apps commands publish app_123 --file app-commands.json --json", ""},
          {"Run a command and request a browser handoff URL",
           R"(orvanta run app:app_123.summarize --input '{"topic":"shipping"}' --open --json)", ""},
      }};
}

// Commands are built from build::exampleSiteURL, and the call target is "site." plus that URL's
// host, so every step follows the build setting.
recipe siteProtocol() {
  return {"tarvel-site-protocol",
          "Register an existing website as a Tarvel Site",
          "Use this when a site was not deployed by Kelbrin but should still be searchable, "
          "Orvanta-aware, CLI/API callable, and optionally paid with Tarvel credits.",
          {
              {"Create the well-known site manifest",
               "orvanta sites init . --url " + std::string(build::exampleSiteURL) +
                   R"( --name "Example Site")",
               ""},
              {"Publish after deploying the manifest at /.well-known/kelbrin.json",
               "orvanta sites publish " + std::string(build::exampleSiteURL) +
                   " --visibility tarvel_users --json",
               ""},
              {"Find the owned site service",
               R"(orvanta search "Example Site" --scope owned --json)", ""},
              {"Call the default site operation",
               "orvanta call site." + hostOf(std::string(build::exampleSiteURL)) +
                   R"( --input '{"message":"hello"}' --json)",
               ""},
          }};
}

recipe browserBridge() {
  return {
      "browser-bridge",
      "Open ecosystem websites without another login",
      "Use browser bridge when a CLI or agent command needs a user to continue in a GUI. The "
      "open URL is short-lived and redeems the caller's Tarvel session into the app.",
      {
          {"Inspect browser bridge", "orvanta tool show identity.browser_bridge.create --json", ""},
          {"Create an open URL",
           R"(orvanta tool call identity.browser_bridge.create --input '{"app_id":"app_123","return_to":"/review"}' --json)",
           ""},
          {"Preferred command path", R"(orvanta run app:app_123.review --input '{}' --open --json)",
           "App commands usually create the bridge for you."},
      }};
}

recipe hostedAgent() {
  return {"hosted-agent",
          "Publish and invoke a hosted agent",
          "Upload an agent or create one from a template, optionally make it public, then invoke "
          "it by id.",
          {
              {"Find agent tools", R"(orvanta search "upload share hosted agent" --json)", ""},
              {"Create a public template agent",
               "orvanta agents create --name helper --template hermes --public --max-budget 50 "
               "--allowed-capabilities web.search,web.scrape,llm.chat --json",
               ""},
              {"Deploy a local agent project",
               "orvanta agents deploy agent_123 --type openclaw --project ./agent --json", ""},
              {"Invoke the agent",
               R"(orvanta agents invoke agent_123 --input '{"prompt":"hello"}' --json)", ""},
          }};
}

// The worker endpoint comes from build::localModelURL rather than being written into the command.
recipe localWorkerOffer() {
  return {
      "local-worker-offer",
      "Share local compute",
      "Run a local OpenAI-compatible endpoint, register this machine as a worker, publish an "
      "offer, and let other users or agents invoke it.",
      {
          {"Find worker tools", R"(orvanta search "lend local compute worker offer" --json)", ""},
          {"Start lending local compute",
           "orvanta worker start --name local-model --public --model local/model --endpoint " +
               std::string(build::localModelURL) + " --credits-per-second 0.05",
           ""},
          {"List visible offers", "orvanta worker-offers list --json", ""},
          {"Invoke an offer",
           R"(orvanta worker-offers invoke offer_123 --input '{"messages":[{"role":"user","content":"hello"}]}' --json)",
           ""},
      }};
}

}  // namespace

// This order is both the printed order and the order of the JSON array.
std::vector<recipe> defaultRecipes() {
  return {agentBootstrap(), discover(),      fullStackApp(), appAPICommand(),
          siteProtocol(),   browserBridge(), hostedAgent(),  localWorkerOffer()};
}

// Layout: two header lines, then for each recipe a blank line and "ID — Title", and the
// description indented two spaces. Steps are numbered "  1. Title", with the command and notes
// indented five spaces to sit under the title after "  1. ". The final trim removes the trailing
// newline so the caller adds exactly one.
std::string formatRecipes(const std::vector<recipe>& list) {
  std::string b = "Orvanta recipes\n";
  b += "Use these when an agent has little context. For fresh projects, install `orvanta@latest` "
       "locally and prefer `./node_modules/.bin/orvanta` over a global binary.\n";
  for (const auto& r : list) {
    b += "\n" + r.ID + " \u2014 " + r.Title + "\n";
    if (!r.Description.empty()) b += "  " + r.Description + "\n";
    // Numbering restarts at 1 for each recipe.
    int number = 1;
    for (const auto& step : r.Steps) {
      b += "  " + std::to_string(number++) + ". " + step.Title + "\n";
      b += "     " + step.Command + "\n";
      if (!step.Notes.empty()) b += "     " + step.Notes + "\n";
    }
  }
  return trimTrailingNewlines(b);
}

Status recipes(Context& ctx, Args args) {
  auto list = defaultRecipes();
  // Only --json changes behaviour; other arguments are ignored.
  if (!hasFlag(args, "--json")) {
    ctx.out(formatRecipes(list) + "\n");
    return okStatus();
  }
  // The whole list is serialised by writeJSONValue, with the layout chosen by
  // localResultLayout::successFirstIndented.
  return printLocalResult(
      ctx.console, true, [&](JSONWriter& w) { writeJSONValue(w, list); },
      localResultLayout::successFirstIndented);
}

namespace {

// Shared by both commands, because quickstartCommandSpec starts from recipesCommandSpec.
const char* const recipesDescription =
    "Use recipes when an agent or developer has little context and needs the shortest reliable "
    "path for full-stack apps, App API/CLI commands, hosted agents, worker offers, and browser "
    "handoff.";

}  // namespace

commandSpec recipesCommandSpec() {
  commandSpec spec = makeCommandSpec({"recipes"}, "Print copyable golden-path recipes.");
  spec.Description = recipesDescription;
  spec.Usage = "tarvel recipes [--json]";
  spec.Category = "quickstart";
  spec.Flags = {jsonFlag()};
  spec.Examples = {"tarvel recipes", "tarvel quickstart"};
  return spec;
}

// makeCommandSpec is used here only to derive Name, Path and Summary for "quickstart" the same way
// as for other commands. Everything else comes from the recipes spec.
commandSpec quickstartCommandSpec() {
  commandSpec spec = recipesCommandSpec();
  commandSpec alias = makeCommandSpec({"quickstart"}, "Alias for recipes.");
  spec.Name = alias.Name;
  spec.Path = alias.Path;
  spec.Summary = alias.Summary;
  spec.Usage = "tarvel quickstart [--json]";
  spec.Examples = {"tarvel quickstart", "tarvel recipes"};
  return spec;
}

}  // namespace orvanta::cli
