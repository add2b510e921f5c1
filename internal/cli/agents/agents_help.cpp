/*
 * Builds the help records for the agents command group: a header for the group, one record per
 * subcommand, and a second header with records for the soul subgroup. Every subcommand record goes
 * through agentRecord, which puts agents in front of its words and fills the tool id, category,
 * flags and examples on top of makeCommandSpec. Some usage lines are named constants declared
 * outside this file, and others are written inline here. usageError builds the error form of a
 * usage line.
 */
#include "internal/cli/agents/agents_help.h"

#include <utility>

#include "internal/cli/frame/command.h"

namespace orvanta::cli {
namespace {

// Every record of the group is in the category "agents".
commandSpec agentRecord(std::vector<std::string> words, std::string summary, std::string usage,
                        std::string toolID, std::vector<flagSpec> flags = {},
                        std::vector<std::string> examples = {}) {
  // Putting agents in front here lets each record pass only the words after the group name, so
  // {"soul","get"} becomes agents soul get.
  words.insert(words.begin(), "agents");
  // makeCommandSpec receives the full word path, summary and usage, and the other members are set
  // afterwards. Flags and examples stay empty for records that pass none.
  commandSpec spec = makeCommandSpec(std::move(words), std::move(summary), std::move(usage));
  spec.ToolID = std::move(toolID);
  spec.Category = "agents";
  spec.Flags = std::move(flags);
  spec.Examples = std::move(examples);
  return spec;
}

}  // namespace

// Builds an error whose message is usage: followed by the line unchanged. For example, "orvanta
// agents soul get <agent-id> [--json]" becomes "usage: orvanta agents soul get <agent-id>
// [--json]".
Error usageError(const char* line) { return Error(std::string("usage: ") + line); }

// Group header for agents. Unlike agentRecord, groupHeader takes the category as an argument,
// along with a longer description and examples shown in the group help.
commandSpec agentsHeaderSpec() {
  return groupHeader(
      {"agents"}, "Create, upload, invoke, and edit hosted agents.", "orvanta agents <command>",
      "agents",
      "Primary product path for users. Use it to upload a local Hermes/OpenClaw agent, run it in "
      "the cloud, and edit its soul.",
      {
          "orvanta agents create --name research --type openclaw --project ./agent",
          "orvanta agents create --name helper --template hermes --public --max-budget 50 "
          "--allowed-capabilities web.search,web.scrape,llm.chat",
          "orvanta agents get agent_...",
          "orvanta agents invoke agent_... --input '{\"prompt\":\"summarize this\"}'",
          "orvanta agents soul get agent_...",
      });
}

// Only --json is offered, and the single example uses it.
commandSpec agentsTemplatesSpec() {
  return agentRecord({"templates"}, "List built-in hosted agent templates.",
                     "orvanta agents templates [--json]", "agents.templates.list", {jsonFlag()},
                     {"orvanta agents templates --json"});
}

// --limit takes a value shown as n. The default of 100 is stated only in the help text here.
commandSpec agentsListSpec() {
  return agentRecord({"list"},
                     "List private and public agents for discovery. Prefer direct ids for "
                     "invocation.",
                     "orvanta agents list [--limit 100] [--json]", "agents.list",
                     {{"--limit", "n", "Maximum agents to return. Defaults to 100."}, jsonFlag()},
                     {"orvanta agents list --limit 20"});
}

commandSpec agentsGetSpec() {
  return agentRecord({"get"}, "Read one agent directly by id without listing.", agentsGetUsage,
                     "agents.get", {jsonFlag()}, {"orvanta agents get agent_... --json"});
}

// The usage shows two alternative sources, a template or a type with a project. The flag texts say
// that public agents need both a budget and an allow-list.
commandSpec agentsCreateSpec() {
  return agentRecord(
      {"create"}, "Create an agent from a template or uploaded project.",
      "orvanta agents create --name <name> [--template hermes|openclaw | --type "
      "simple_workflow|hermes|openclaw --project ./agent-dir|agent.zip] [--public --max-budget 50 "
      "--allowed-capabilities ids] [--json]",
      "agents.create",
      {
          {"--name", "text", "Agent name."},
          {"--template", "id", "Built-in template: hermes or openclaw."},
          {"--type", "type", "simple_workflow, hermes, openclaw, or python."},
          {"--project", "path", "Local Hermes/OpenClaw project directory or zip."},
          {"--public", "", "Make the agent callable by other accounts."},
          {"--max-budget", "credits", "Required max spend for public agents."},
          {"--allowed-capabilities", "ids",
           "Required comma-separated capability allow-list for public agents."},
          {"--default-timeout", "seconds",
           "Default timeout for new versions when --timeout is omitted."},
          jsonFlag(),
      },
      {"orvanta agents create --name helper --template hermes --public --max-budget 50 "
       "--allowed-capabilities web.search,web.scrape,llm.chat"});
}

// --public and --private are value-less flags, and the usage shows them as alternatives to each
// other.
commandSpec agentsUpdateSpec() {
  return agentRecord(
      {"update"}, "Update agent metadata, visibility, budget, or allow-list.",
      "orvanta agents update <agent-id> [--name hello] [--description text] [--type "
      "simple_workflow|hermes|openclaw] [--public|--private] [--max-budget 50] "
      "[--allowed-capabilities ids] [--default-timeout 120] [--json]",
      "agents.update",
      {
          {"--name", "text", "New display name."},
          {"--description", "text", "New description."},
          {"--public", "", "Make callable by other accounts."},
          {"--private", "", "Restrict to owner."},
          jsonFlag(),
      },
      {"orvanta agents update agent_... --public --max-budget 50 --allowed-capabilities "
       "web.search,llm.chat"});
}

commandSpec agentsDeploySpec() {
  return agentRecord({"deploy"}, "Deploy a new immutable agent version.",
                     "orvanta agents deploy <agent-id> (--project ./agent-dir|agent.zip | "
                     "--manifest agent.json | --file main.py) [--type "
                     "simple_workflow|hermes|openclaw] [--json]",
                     "agents.deploy_version",
                     {
                         {"--project", "path", "Upload a Hermes/OpenClaw project."},
                         {"--manifest", "path", "Manifest JSON."},
                         {"--file", "path", "Legacy Python source file."},
                         {"--skill", "path", "Skill archive."},
                         {"--agent-md", "path", "Agent.md instructions."},
                         {"--memory", "text", "Initial memory item."},
                         {"--memory-file", "path", "Initial memory file."},
                         jsonFlag(),
                     },
                     {"orvanta agents deploy agent_... --type openclaw --project ./my-agent"});
}

// --input takes a JSON object, and --version-id names one version by its id.
commandSpec agentsInvokeSpec() {
  return agentRecord({"invoke"}, "Invoke a deployed agent.", agentsInvokeUsage, "agents.invoke",
                     {
                         {"--input", "json", "Invocation input object."},
                         {"--version-id", "id", "Invoke a specific version."},
                         jsonFlag(),
                     },
                     {"orvanta agents invoke agent_... --input '{\"prompt\":\"hello\"}'"});
}

commandSpec agentsInvocationSpec() {
  return agentRecord({"invocation"}, "Read a single invocation.", agentsInvocationUsage,
                     "agents.invocation.get", {jsonFlag()});
}

commandSpec agentsVersionsSpec() {
  return agentRecord({"versions"}, "List version metadata.", agentsVersionsUsage,
                     "agents.versions.list", {jsonFlag()});
}

commandSpec agentsMemoriesSpec() {
  return agentRecord({"memories"}, "List durable memories.", agentsMemoriesUsage,
                     "agents.memories.list", {jsonFlag()});
}

// Passes neither flags nor examples, so both stay empty in this record.
commandSpec agentsMemoryAddSpec() {
  return agentRecord(
      {"memory-add"}, "Append durable memory.",
      "orvanta agents memory-add <agent-id> [--memory text] [--memory-file memories.json] [--json]",
      "agents.memories.add");
}

commandSpec agentsMemoryDeleteSpec() {
  return agentRecord({"memory-delete"}, "Delete one durable memory.", agentsMemoryDeleteUsage,
                     "agents.memories.delete", {jsonFlag()});
}

commandSpec agentsEventsSpec() {
  return agentRecord({"events"}, "List invocation events.", agentsEventsUsage,
                     "agents.invocation.events", {jsonFlag()});
}

commandSpec agentsArtifactsSpec() {
  return agentRecord({"artifacts"}, "List invocation artifacts.", agentsArtifactsUsage,
                     "agents.invocation.artifacts", {jsonFlag()});
}

// Soul subgroup header. Its usage lists the five verbs that the records below register under
// agents soul.
commandSpec agentsSoulHeaderSpec() {
  return groupHeader({"agents", "soul"},
                     "Read or edit the editable soul of a Hermes/OpenClaw agent.",
                     "orvanta agents soul <get|agent-md|manifest|skill|memory>", "agents");
}

commandSpec agentsSoulGetSpec() {
  return agentRecord({"soul", "get"}, "Read manifest, Agent.md, skills, memory, and project files.",
                     agentsSoulGetUsage, "agents.soul.get", {jsonFlag()},
                     {"orvanta agents soul get agent_..."});
}

// agent-md, manifest and skill share the tool id agents.soul.update and pass an empty flag list.
commandSpec agentsSoulAgentMDSpec() {
  return agentRecord({"soul", "agent-md"}, "Replace Agent.md/Claw.md/SOUL.md instructions.",
                     "orvanta agents soul agent-md set <agent-id> <Agent.md|SOUL.md> [--json]",
                     "agents.soul.update", {},
                     {"orvanta agents soul agent-md set agent_... ./SOUL.md"});
}

commandSpec agentsSoulManifestSpec() {
  return agentRecord(
      {"soul", "manifest"}, "Replace the soul manifest.",
      "orvanta agents soul manifest set <agent-id> <hermes.json|openclaw.json> [--json]",
      "agents.soul.update", {}, {"orvanta agents soul manifest set agent_... ./openclaw.json"});
}

commandSpec agentsSoulSkillSpec() {
  return agentRecord({"soul", "skill"}, "Add or replace one skill.", agentsSoulSkillUsage,
                     "agents.soul.update", {},
                     {"orvanta agents soul skill set agent_... research ./skills/research"});
}

// Uses the same tool id, agents.memories.add, as the memory-add record, so both command paths map
// to one tool.
commandSpec agentsSoulMemorySpec() {
  return agentRecord({"soul", "memory"}, "Append durable memory.", agentsSoulMemoryUsage,
                     "agents.memories.add", {},
                     {"orvanta agents soul memory add agent_... --memory \"Prefer primary "
                      "sources.\""});
}

}  // namespace orvanta::cli
