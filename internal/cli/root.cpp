#include "internal/cli/root.h"

#include <string>

#include "internal/cli/frame/account.h"
#include "internal/cli/frame/doctor.h"
#include "internal/cli/frame/login.h"
#include "internal/cli/frame/recipes.h"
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

bool isVersionWord(const std::string& word) {
  return word == "-v" || word == "version" || word == "--version";
}

Status version(Context& ctx, Args) {
  ctx.out(std::string(build::version) + "\n");
  return okStatus();
}

}  // namespace

void registerToolResultRenderers() {
  // The renderers of tools/ (provisioning, credits, resources) are in the
  // table from the start. The families above tools/ add theirs here, by
  // tool id, when their folders are part of the build:
  // - agents/ agent renderers: "agents.list"; "agent.invoke", "agents.invoke" and
  //   "agents.invocation.get"; "agents.create" and "agents.update";
  //   "agents.deploy_version"; "agents.memories.add" and "agents.memories.list";
  //   "agents.invocation.events" (also what `tool events` prints for an agent
  //   invocation); "agents.invocation.artifacts"; "agents.invocations.list" and
  //   "agents.versions.list" with the versions table.
  // - agents/ Supabase renderers: "supabase.projects.list",
  //   "supabase.projects.create", and "supabase.project.api_keys" with reveal
  //   off and, as its `unrecognised` printer, the deep-masked re-indented body
  //   or the refusal of a body that is not JSON.
}

const std::vector<commandEntry>& topLevelCommands() {
  static const std::vector<commandEntry> table = {
      {"login", login, loginCommandSpec},
      {"whoami", whoami, whoamiCommandSpec},
      {"doctor", doctor, doctorCommandSpec},
      {"version", version, versionCommandSpec},
      {"recipes", recipes, recipesCommandSpec},
      {"quickstart", recipes, quickstartCommandSpec},
      {"tool", tools, toolCommandSpec},
      {"files", files, filesCommandSpec},
      {"capabilities", capabilities, capabilitiesCommandSpec},
      {"provision", provision, provisionCommandSpec},
      {"resources", resources, resourcesCommandSpec},
      {"credits", credits, creditsCommandSpec},
      {"cloudflare", cloudflare, cloudflareCommandSpec},
      {"invoke", invoke, invokeCommandSpec},
  };
  return table;
}

commandSpec rootCommandSpec() {
  commandSpec root = rootCommandRecord();
  for (const commandEntry& entry : topLevelCommands()) root.Children.push_back(entry.help());
  return commandSpecWithCLIName("orvanta", root);
}

Status Run(Context& ctx, Args words) {
  static const bool renderersRegistered = (registerToolResultRenderers(), true);
  (void)renderersRegistered;
  if (words.empty()) return printCommandHelp(ctx.console, rootCommandSpec(), {}, false);
  if (words.front() == "help") {
    std::vector<std::string> path(words.begin() + 1, words.end());
    return printCommandHelp(ctx.console, rootCommandSpec(), path, hasFlag(path, "--json"));
  }
  // Help wins over every command word, so handlers never see "--help" or "-h".
  if (wantsHelp(words)) {
    std::vector<std::string> path(words.begin(), words.end());
    return printCommandHelp(ctx.console, rootCommandSpec(), path, hasFlag(words, "--json"));
  }
  if (isVersionWord(words.front())) return version(ctx, words.subspan(1));
  if (const commandEntry* entry = findEntry(topLevelCommands(), words.front())) {
    return entry->handler(ctx, words.subspan(1));
  }
  return Error("unknown command " + quote(words.front()));
}

}  // namespace orvanta::cli
