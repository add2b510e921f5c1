/*
 * Builds the top-level command table and dispatches a word list to it. Run handles the help forms
 * first. Otherwise it builds the program's tool-result tables and the entry list bound to them,
 * and calls the handler of the first word with the remaining words. rootCommandSpec builds the
 * same list with empty tables only to collect each entry's help record. Families that render tool
 * results reach the tables through withTables, which holds them by reference.
 */
#include "internal/cli/root.h"

#include <string>
#include <string_view>

#include "internal/cli/agents/agents.h"
#include "internal/cli/agents/projects.h"
#include "internal/cli/agents/supabase.h"
#include "internal/cli/agents/tool_renderers.h"
#include "internal/cli/agents/worker.h"
#include "internal/cli/apps/apps.h"
#include "internal/cli/apps/deploy.h"
#include "internal/cli/apps/handoff.h"
#include "internal/cli/apps/run.h"
#include "internal/cli/frame/account.h"
#include "internal/cli/frame/doctor.h"
#include "internal/cli/frame/login.h"
#include "internal/cli/frame/recipes.h"
#include "internal/cli/services/call.h"
#include "internal/cli/services/search.h"
#include "internal/cli/services/services.h"
#include "internal/cli/services/sites.h"
#include "internal/cli/tools/capabilities.h"
#include "internal/cli/tools/cloudflare.h"
#include "internal/cli/tools/credits.h"
#include "internal/cli/tools/files.h"
#include "internal/cli/tools/invoke.h"
#include "internal/cli/tools/provision.h"
#include "internal/cli/tools/resources.h"
#include "internal/cli/tools/tool.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/support/build_settings.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// "-v" and "--version" are other spellings of the version command.
std::string_view commandWord(std::string_view word) {
  // Only the first word is mapped, so a later "-v" reaches the handler as an ordinary argument.
  return word == "-v" || word == "--version" ? "version" : word;
}

// Every argument is ignored, so extra words and --json still print the plain version line.
Status version(Context& ctx, Args) {
  ctx.out(std::string(build::version) + "\n");
  return okStatus();
}

using familyWithTables = Status (*)(Context& ctx, Args args, const toolResultTables& tables);

Handler withTables(familyWithTables family, const toolResultTables& tables) {
  // The lambda captures tables by reference, so the handler must not outlive them. Both callers
  // keep theirs in a named local for as long as the entries are used.
  return [family, &tables](Context& ctx, Args args) { return family(ctx, args, tables); };
}

}  // namespace

toolResultTables programToolResultTables() {
  // The renderers of tools/ (provisioning, credits, resources) come first.
  toolResultTables tables = builtInToolResultTables();
  // The agent families add their renderers after the built-in ones.
  addAgentsToolResults(tables);
  return tables;
}

std::vector<commandEntry> topLevelCommands(const toolResultTables& tables) {
  // This order is the order of help and of root.Children. "recipes" and "quickstart" share one
  // handler and differ only in their records.
  return {
      {"login", login, loginCommandSpec},
      {"whoami", whoami, whoamiCommandSpec},
      {"doctor", doctor, doctorCommandSpec},
      {"version", version, versionCommandSpec},
      {"run", runCommand, runCommandSpec},
      {"search", search, searchCommandSpec},
      {"show", show, showCommandSpec},
      {"call", withTables(call, tables), callCommandSpec},
      {"recipes", recipes, recipesCommandSpec},
      {"quickstart", recipes, quickstartCommandSpec},
      {"services", services, servicesCommandSpec},
      {"sites", sites, sitesCommandSpec},
      {"deploy", deploy, deployCommandSpec},
      {"apps", apps, appsCommandSpec},
      {"projects", projects, projectsCommandSpec},
      {"db", db, dbCommandSpec},
      {"auth", auth, authCommandSpec},
      {"agents", agents, agentsCommandSpec},
      {"tool", withTables(tools, tables), toolCommandSpec},
      {"files", files, filesCommandSpec},
      {"capabilities", capabilities, capabilitiesCommandSpec},
      {"provision", provision, provisionCommandSpec},
      {"resources", resources, resourcesCommandSpec},
      {"handoff", handoff, handoffCommandSpec},
      {"worker", worker, workerCommandSpec},
      {"worker-offers", workerOffersGroup, workerOffersCommandSpec},
      {"credits", credits, creditsCommandSpec},
      {"supabase", withTables(supabase, tables), supabaseCommandSpec},
      {"cloudflare", cloudflare, cloudflareCommandSpec},
      {"invoke", withTables(invoke, tables), invokeCommandSpec},
  };
}

commandSpec rootCommandSpec() {
  commandSpec root = rootCommandRecord();
  // The records run no handler, so empty tables stand in for the program's.
  // They are named: some handlers refer to them, and a temporary in the
  // loop's range would be gone before the first entry is looked at.
  const toolResultTables noTables{};
  for (const commandEntry& entry : topLevelCommands(noTables)) {
    // help produces the record; no handler is called while the catalog is built.
    root.Children.push_back(entry.help());
  }
  return commandSpecWithCLIName("orvanta", root);
}

Status Run(Context& ctx, Args words) {
  // No words at all print the root help in text form.
  if (words.empty()) return printCommandHelp(ctx.console, rootCommandSpec(), {}, false);
  if (words.front() == "help") {
    // The whole tail after "help" becomes the topic path, --json included. For example, "help
    // whoami x --json" looks up the topic "whoami x --json".
    std::vector<std::string> path(words.begin() + 1, words.end());
    return printCommandHelp(ctx.console, rootCommandSpec(), path, hasFlag(path, "--json"));
  }
  // Help wins over every command word, so handlers never see "--help" or "-h".
  if (wantsHelp(words)) {
    // The full word list, flags included, is passed as the topic. The tests require "credits
    // --name x --help" to find credits, while "deploy . --help" is an unknown topic.
    std::vector<std::string> path(words.begin(), words.end());
    return printCommandHelp(ctx.console, rootCommandSpec(), path, hasFlag(words, "--json"));
  }
  // The tables are built only once help is ruled out. They are kept in a named local because the
  // handlers made by withTables refer to them.
  const toolResultTables tables = programToolResultTables();
  const std::vector<commandEntry> commands = topLevelCommands(tables);
  // A first word that is no command, flags such as --json included, falls through to the error
  // below.
  if (const commandEntry* entry = findEntry(commands, commandWord(words.front()))) {
    return entry->handler(ctx, words.subspan(1));
  }
  return Error("unknown command " + quote(words.front()));
}

}  // namespace orvanta::cli
