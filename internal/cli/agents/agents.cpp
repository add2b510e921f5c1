/*
 * Implements the verbs of the agents command group. Each verb turns its words and flags into an
 * API path under /v1/agents or /v1/agent-invocations and, for writes, a JSON body. It sends the
 * request through send and hands the reply to a printer together with the --json choice. Ids pass
 * through idPathSegment before they enter a path, so a bad id ends the command before any request.
 * agentsGroup maps the words to their handlers, agents dispatches through it, and templates is
 * answered from a built-in table without a request.
 */
#include "internal/cli/agents/agents.h"

#include "internal/cli/agents/agents_bundle.h"
#include "internal/cli/agents/agents_help.h"
#include "internal/cli/agents/agents_numbers.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/request_input.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

constexpr const char* createUsage =
    "usage: orvanta agents create --name hello [--type simple_workflow|hermes|openclaw] "
    "[--project ./agent-dir|agent.zip] [--description text] [--public]";
constexpr const char* publicCreateUsage =
    "usage: orvanta agents create --name hello --public --max-budget 50 --allowed-capabilities "
    "image.gpt-image-2,image.task.detail";
constexpr const char* updateUsage =
    "usage: orvanta agents update <agent-id> [--name hello] [--description text] [--type "
    "simple_workflow|hermes|openclaw] [--public|--private] [--max-budget 50] "
    "[--allowed-capabilities ids] [--default-timeout 120]";
constexpr const char* memoryAddUsage =
    "usage: orvanta agents memory-add <agent-id> [--memory text] [--memory-file memories.md]";

Result<std::string> agentPath(std::string_view agentID, std::string_view suffix = "") {
  ORV_ASSIGN_OR_RETURN(std::string id, idPathSegment("id", agentID));
  // Only the id is checked; the suffix is appended as given, so callers pass fixed text or a
  // segment they have already checked.
  return "/v1/agents/" + id + std::string(suffix);
}

Result<std::string> invocationPath(std::string_view invocationID, std::string_view suffix = "") {
  ORV_ASSIGN_OR_RETURN(std::string id, idPathSegment("id", invocationID));
  return "/v1/agent-invocations/" + id + std::string(suffix);
}

using replyPrinter = void (*)(Console&, std::string_view, bool);

Status send(Context& ctx, std::string_view method, const std::string& path,
            std::optional<std::string> body, replyPrinter print, bool json) {
  // The body is moved into the request; nullopt sends none, as the GET and DELETE calls do.
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, method, path, std::move(body)));
  print(ctx.console, reply, json);
  return okStatus();
}

// A read of one object by the id after the subcommand word; "--json" counts
// only after the id.
Status readByID(Context& ctx, Args args, const char* usageLine,
                Result<std::string> (*pathOf)(std::string_view, std::string_view),
                std::string_view suffix, replyPrinter print) {
  // The id is the first word after the subcommand; with no words at all, the command is a usage
  // error.
  if (args.empty()) return usageError(usageLine);
  ORV_ASSIGN_OR_RETURN(std::string path, pathOf(args[0], suffix));
  return send(ctx, "GET", path, std::nullopt, print, hasFlag(args.subspan(1), "--json"));
}

Status agentsList(Context& ctx, Args args) {
  // Public agents are always included; --limit is added only when it is non-blank, escaped as one
  // query component.
  std::string path = "/v1/agents?include_public=true";
  std::string limit = trimSpace(flagValue(args, "--limit"));
  if (!limit.empty()) path += "&limit=" + escapeQueryComponent(limit);
  return send(ctx, "GET", path, std::nullopt, printAgentsListResponse, hasFlag(args, "--json"));
}

Status agentsGet(Context& ctx, Args args) {
  return readByID(ctx, args, agentsGetUsage, agentPath, "", printAgentResponse);
}

Status agentsVersions(Context& ctx, Args args) {
  return readByID(ctx, args, agentsVersionsUsage, agentPath, "/versions",
                  printAgentVersionsResponse);
}

Status agentsMemories(Context& ctx, Args args) {
  return readByID(ctx, args, agentsMemoriesUsage, agentPath, "/memories",
                  printAgentMemoriesResponse);
}

Status agentsInvocation(Context& ctx, Args args) {
  return readByID(ctx, args, agentsInvocationUsage, invocationPath, "",
                  printAgentInvocationResponse);
}

Status agentsEvents(Context& ctx, Args args) {
  return readByID(ctx, args, agentsEventsUsage, invocationPath, "/events",
                  printAgentEventsResponse);
}

Status agentsArtifacts(Context& ctx, Args args) {
  return readByID(ctx, args, agentsArtifactsUsage, invocationPath, "/artifacts",
                  printAgentArtifactsResponse);
}

Status agentsMemoryDelete(Context& ctx, Args args) {
  // Two positional ids: args[0] is the agent and args[1] the memory. The memory id is checked here
  // because agentPath checks only the agent id.
  if (args.size() < 2) return usageError(agentsMemoryDeleteUsage);
  ORV_ASSIGN_OR_RETURN(std::string memoryID, idPathSegment("id", args[1]));
  ORV_ASSIGN_OR_RETURN(std::string path, agentPath(args[0], "/memories/" + memoryID));
  return send(ctx, "DELETE", path, std::nullopt, printAgentMemoryDeleteResponse,
              hasFlag(args.subspan(2), "--json"));
}

Status agentsTemplates(Context& ctx, Args args) {
  return printAgentTemplates(ctx.console, hasFlag(args, "--json"));
}

// The public settings that the flags give, read as numbers where they are;
// only the given ones are members.
Result<JSON> publicSettings(Args args) {
  JSON config = JSON::object();
  // An empty flag value counts as absent; for example, --max-budget 50 gives max_budget_credits 50
  // as a number, not a string.
  if (std::string budget = flagValue(args, "--max-budget"); !budget.empty()) {
    Result<double> amount = leadingDecimal(budget);
    if (!amount) return Error::wrap("invalid --max-budget", amount.error());
    config["max_budget_credits"] = *amount;
  }
  if (std::string capabilities = flagValue(args, "--allowed-capabilities"); !capabilities.empty()) {
    config["allowed_capabilities"] = splitList(capabilities);
  }
  if (std::string timeout = flagValue(args, "--default-timeout"); !timeout.empty()) {
    Result<std::int64_t> seconds = leadingInteger(timeout);
    if (!seconds) return Error::wrap("invalid --default-timeout", seconds.error());
    config["default_timeout_seconds"] = *seconds;
  }
  return config;
}

bool satisfiesPublicRules(const JSON& config) {
  auto capabilities = config.find("allowed_capabilities");
  // A public agent needs a budget and a capability list that is not empty; a list that splits to
  // nothing fails.
  return config.contains("max_budget_credits") && capabilities != config.end() &&
         !capabilities->empty();
}

// The initial version of a created agent: its project bundle and settings.
Result<JSON> initialVersion(Args args, const std::string& projectPath) {
  ORV_ASSIGN_OR_RETURN(JSON project, readProjectBundle(projectPath));
  JSON version = JSON::object();
  version["project"] = std::move(project);
  // The runtime is fixed. --timeout here is separate from --default-timeout in the public
  // settings.
  version["runtime"] = "e2b";
  // type is set even when --type is absent, then as the empty value flagValue gives.
  version["type"] = flagValue(args, "--type");
  if (std::string timeout = flagValue(args, "--timeout"); !timeout.empty()) {
    Result<std::int64_t> seconds = leadingInteger(timeout);
    if (!seconds) return Error::wrap("invalid --timeout", seconds.error());
    version["timeout_seconds"] = *seconds;
  }
  return version;
}

Result<std::string> writeMap(const JSON& body) {
  return writeBody([&](JSONWriter& w) { w.value(body); });
}

Status agentsCreate(Context& ctx, Args args) {
  std::string name = flagValue(args, "--name");
  if (blankText(name)) return Error(createUsage);
  bool isPublic = hasFlag(args, "--public");
  // The public settings are parsed and sent for private agents too, as an empty object when none
  // of those flags is given. A bad number fails before the public check.
  ORV_ASSIGN_OR_RETURN(JSON config, publicSettings(args));
  // The public rules are checked before the template and project conflict.
  if (isPublic && !satisfiesPublicRules(config)) return Error(publicCreateUsage);
  JSON body = JSON::object();
  body["name"] = name;
  body["description"] = flagValue(args, "--description");
  body["type"] = flagValue(args, "--type");
  body["template"] = flagValue(args, "--template");
  body["visibility"] = isPublic ? "public" : "private";
  body["public_config"] = std::move(config);
  std::string project = trimSpace(flagValue(args, "--project"));
  // Only a non-blank --template together with a non-empty --project conflict; either alone is
  // accepted.
  if (!blankText(flagValue(args, "--template")) && !project.empty()) {
    return Error("--template cannot be combined with --project");
  }
  if (!project.empty()) {
    // Only with a project is an initial version built, which first reads the project bundle at
    // that path.
    ORV_ASSIGN_OR_RETURN(body["initial_version"], initialVersion(args, project));
  }
  ORV_ASSIGN_OR_RETURN(std::string text, writeMap(body));
  return send(ctx, "POST", "/v1/agents", std::move(text), printAgentResponse,
              hasFlag(args, "--json"));
}

Status agentsUpdate(Context& ctx, Args args) {
  if (args.empty()) return Error(updateUsage);
  Args flags = args.subspan(1);
  JSON update = JSON::object();
  // Each of --name, --description and --type becomes a member only with a non-empty value, so an
  // update changes only what was asked.
  for (const char* key : {"name", "description", "type"}) {
    std::string value = flagValue(flags, std::string("--") + key);
    if (!value.empty()) update[key] = value;
  }
  if (hasFlag(flags, "--public")) update["visibility"] = "public";
  // When both flags are given, --private wins because it is assigned second.
  if (hasFlag(flags, "--private")) update["visibility"] = "private";
  ORV_ASSIGN_OR_RETURN(JSON config, publicSettings(flags));
  if (!config.empty()) update["public_config"] = std::move(config);
  // This check runs before the id is checked, so a command with no flags reports missing updates,
  // not a bad id.
  if (update.empty()) return Error("no updates provided");
  ORV_ASSIGN_OR_RETURN(std::string path, agentPath(args[0]));
  ORV_ASSIGN_OR_RETURN(std::string text, writeMap(update));
  return send(ctx, "PATCH", path, std::move(text), printAgentResponse, hasFlag(flags, "--json"));
}

// "--input" as a JSON object; blank means {}, and the literal null stays null.
Result<JSON> invocationInput(Args flags) {
  std::string typed = flagValue(flags, "--input");
  // A blank --input parses as {}, an empty object.
  Result<JSON> input = parseJSON(blankText(typed) ? std::string_view("{}") : typed);
  if (!input) return Error::wrap("invalid --input JSON", input.error());
  // Only an object or null passes; for example, --input '[1]' fails with a message naming the JSON
  // type it got.
  if (!input->is_object() && !input->is_null()) {
    return Error::wrap(
        "invalid --input JSON",
        Error("json: cannot decode " + std::string(input->type_name()) + " into an object"));
  }
  return input;
}

Status agentsInvoke(Context& ctx, Args args) {
  if (args.empty()) return usageError(agentsInvokeUsage);
  Args flags = args.subspan(1);
  ORV_ASSIGN_OR_RETURN(JSON input, invocationInput(flags));
  JSON body = JSON::object();
  body["input"] = std::move(input);
  if (std::string version = trimSpace(flagValue(flags, "--version-id")); !version.empty()) {
    body["version_id"] = version;
  }
  ORV_ASSIGN_OR_RETURN(std::string path, agentPath(args[0], "/invoke"));
  ORV_ASSIGN_OR_RETURN(std::string text, writeMap(body));
  return send(ctx, "POST", path, std::move(text), printAgentInvocationResponse,
              hasFlag(flags, "--json"));
}

Status agentsMemoryAdd(Context& ctx, Args args) {
  if (args.empty()) return Error(memoryAddUsage);
  Args flags = args.subspan(1);
  // memorySeeds combines every --memory and --memory-file value; an empty result is a usage error.
  ORV_ASSIGN_OR_RETURN(JSON memories, memorySeeds(flagValues(flags, "--memory"),
                                                  flagValues(flags, "--memory-file")));
  if (memories.empty()) return Error(memoryAddUsage);
  ORV_ASSIGN_OR_RETURN(std::string path, agentPath(args[0], "/memories"));
  ORV_ASSIGN_OR_RETURN(std::string text, writeMap(JSON{{"memories", std::move(memories)}}));
  return send(ctx, "POST", path, std::move(text), printAgentMemoriesResponse,
              hasFlag(flags, "--json"));
}

// The words in the order of the help; the dispatcher finds any of them.
const commandGroup& agentsGroup() {
  // Built once, on first use, as a function-local static.
  static const commandGroup group{
      .header = agentsHeaderSpec(),
      .verbs =
          {
              {"templates", agentsTemplates, agentsTemplatesSpec},
              {"list", agentsList, agentsListSpec},
              {"get", agentsGet, agentsGetSpec},
              {"create", agentsCreate, agentsCreateSpec},
              {"update", agentsUpdate, agentsUpdateSpec},
              {"deploy", agentsDeploy, agentsDeploySpec},
              {"invoke", agentsInvoke, agentsInvokeSpec},
              {"invocation", agentsInvocation, agentsInvocationSpec},
              {"soul", agentsSoul, agentsSoulCommandSpec},
              {"versions", agentsVersions, agentsVersionsSpec},
              {"memories", agentsMemories, agentsMemoriesSpec},
              {"memory-add", agentsMemoryAdd, agentsMemoryAddSpec},
              {"memory-delete", agentsMemoryDelete, agentsMemoryDeleteSpec},
              {"events", agentsEvents, agentsEventsSpec},
              {"artifacts", agentsArtifacts, agentsArtifactsSpec},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

struct agentTemplate {
  const char* id;
  const char* name;
  const char* type;
  const char* description;
};

// printAgentTemplates prints these in this order, and no request is made.
constexpr agentTemplate builtInTemplates[] = {
    {"hermes", "Hermes", "hermes",
     "Hermes-style hosted agent with tool calling, skills, memory, Agent.md, and Kelbrin "
     "capability tools."},
    {"openclaw", "OpenClaw", "openclaw",
     "OpenClaw-style hosted agent with SOUL instructions, workspace context, skills, sessions, "
     "and memory."},
};

}  // namespace

Result<std::string> writeBody(const bodyWriter& write) {
  JSONWriter w;
  write(w);
  return w.finish();
}

Status printAgentTemplates(Console& console, bool json) {
  if (json) {
    return printLocalResult(
        console, true,
        [](JSONWriter& w) {
          // Each template's members are written in alphabetical order of their keys.
          w.beginArray();
          for (const agentTemplate& t : builtInTemplates) {
            w.beginObject();
            w.member("description", t.description);
            w.member("id", t.id);
            w.member("name", t.name);
            w.member("type", t.type);
            w.endObject();
          }
          w.endArray();
        },
        localResultLayout::dataFirstIndented);
  }
  std::string text = "Available agent templates:\n";
  for (const agentTemplate& t : builtInTemplates) {
    // One line per template, indented two spaces: id, type and description separated by tabs.
    text += std::string("  ") + t.id + "\t" + t.type + "\t" + t.description + "\n";
  }
  text += "\nCreate with: orvanta agents create --name helper --template hermes --json\n";
  console.out(text);
  return okStatus();
}

// The whole argument list goes to dispatchGroup, which picks the handler by the first word from
// agentsGroup.
Status agents(Context& ctx, Args args) { return dispatchGroup(ctx, agentsGroup(), args); }

commandSpec agentsCommandSpec() { return groupCommandSpec(agentsGroup()); }

}  // namespace orvanta::cli
