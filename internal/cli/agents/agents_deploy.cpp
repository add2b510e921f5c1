// agents deploy (a new version from local files) and agents soul (reading
// and editing the instructions, manifest, skills and memories).
#include "internal/cli/agents/agents.h"
#include "internal/cli/agents/agents_bundle.h"
#include "internal/cli/agents/agents_help.h"
#include "internal/cli/agents/agents_numbers.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/request_input.h"
#include "internal/support/crypto.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Returned as a plain Error when the agent id is missing or no source flag is given.
constexpr const char* deployUsage =
    "usage: orvanta agents deploy <agent-id> (--file main.py | --manifest agent.json | --project "
    "./agent-dir|agent.zip) [--skill product.skill] [--agent-md Agent.md] [--memory text] "
    "[--memory-file memories.md] [--type simple_workflow|hermes|openclaw]";
constexpr const char* agentMDUsage =
    "usage: orvanta agents soul agent-md set <agent-id> <Agent.md> [--json]";
constexpr const char* manifestUsage =
    "usage: orvanta agents soul manifest set <agent-id> <hermes.json> [--json]";

// A file holding one JSON object (or the literal null).
Result<JSON> readManifestFile(const std::string& path, std::string_view errorPrefix) {
  ORV_ASSIGN_OR_RETURN(std::string text, readUploadFile(path));
  Result<JSON> manifest = parseJSON(text);
  if (!manifest) return Error::wrap(errorPrefix, manifest.error());
  // A literal null is accepted and sent as a null manifest.
  if (!manifest->is_object() && !manifest->is_null()) {
    return Error::wrap(errorPrefix, Error("json: cannot decode " +
                                          std::string(manifest->type_name()) + " into an object"));
  }
  return manifest;
}

// The deploy's flags, as typed.
struct deployFlags {
  // Values are kept untrimmed; whether one is blank is decided later by blankText.
  std::string file, manifest, project, agentMD, entrypoint, templateID, type, timeout;
  std::vector<std::string> skills, memories, memoryFiles;

  explicit deployFlags(Args words)
      : file(flagValue(words, "--file")),
        manifest(flagValue(words, "--manifest")),
        project(flagValue(words, "--project")),
        agentMD(flagValue(words, "--agent-md")),
        entrypoint(flagValue(words, "--entrypoint")),
        templateID(flagValue(words, "--template-id")),
        type(flagValue(words, "--type")),
        timeout(flagValue(words, "--timeout")),
        skills(flagValues(words, "--skill")),
        memories(flagValues(words, "--memory")),
        memoryFiles(flagValues(words, "--memory-file")) {}

  // --entrypoint, --template-id, --type and --timeout alone do not count. A --memory whose text is
  // blank still counts here, though memorySeeds drops it later.
  bool deploysSomething() const {
    return !blankText(file) || !blankText(manifest) || !blankText(project) || !blankText(agentMD) ||
           !skills.empty() || !memories.empty() || !memoryFiles.empty();
  }
};

// The eleven members of a deploy, read from local files in a fixed order;
// nothing is sent unless every read succeeds.
Result<JSON> deployBody(const deployFlags& flags) {
  JSON body = JSON::object();
  body["entrypoint"] = flags.entrypoint;
  // Derived only when no entrypoint is given and --file is set: --file ./src/main.py gives "python
  // main.py".
  if (flags.entrypoint.empty() && !flags.file.empty()) {
    body["entrypoint"] = "python " + lastPathElement(flags.file);
  }
  std::int64_t timeout = 0;
  if (!flags.timeout.empty()) {
    // When leadingInteger fails, the timeout stays 0 and the deploy goes on.
    if (Result<std::int64_t> seconds = leadingInteger(flags.timeout)) timeout = *seconds;
  }
  body["timeout_seconds"] = timeout;
  body["files"] = JSON::object();
  if (!blankText(flags.file)) {
    // The file is stored under its last path element only, so its directory is not sent.
    ORV_ASSIGN_OR_RETURN(body["files"][lastPathElement(flags.file)], readTextFile(flags.file));
  }
  body["manifest"] = nullptr;
  if (!blankText(flags.manifest)) {
    ORV_ASSIGN_OR_RETURN(body["manifest"],
                         readManifestFile(flags.manifest, "invalid --manifest JSON"));
  }
  body["skills"] = JSON::array();
  // Skill archives go as base64 of raw bytes, unlike soul skills, which must be UTF-8 text; blank
  // entries are skipped.
  for (const std::string& skill : flags.skills) {
    if (blankText(skill)) continue;
    ORV_ASSIGN_OR_RETURN(std::string bytes, readUploadFile(skill));
    body["skills"].push_back(
        JSON{{"content_base64", base64Std(bytes)}, {"filename", lastPathElement(skill)}});
  }
  body["agent_md"] = "";
  if (!blankText(flags.agentMD)) {
    ORV_ASSIGN_OR_RETURN(body["agent_md"], readTextFile(flags.agentMD));
  }
  // Always set, possibly to an empty array, since memorySeeds never returns a missing value.
  ORV_ASSIGN_OR_RETURN(body["memories"], memorySeeds(flags.memories, flags.memoryFiles));
  body["project"] = nullptr;
  if (!blankText(flags.project)) {
    ORV_ASSIGN_OR_RETURN(body["project"], readProjectBundle(flags.project));
  }
  body["runtime"] = "e2b";
  body["template_id"] = flags.templateID;
  body["type"] = flags.type;
  return body;
}

// --json is looked for only among the words after the id.
Status soulGet(Context& ctx, Args args) {
  if (args.empty()) return usageError(agentsSoulGetUsage);
  ORV_ASSIGN_OR_RETURN(std::string id, idPathSegment("id", args[0]));
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", "/v1/agents/" + id + "/soul"));
  printAgentSoulResponse(ctx.console, reply, hasFlag(args.subspan(1), "--json"));
  return okStatus();
}

// The positional words of a form: its verb word ("set", "add") and `count`
// words after it.
bool fitsForm(Args args, std::string_view verb, std::size_t count) {
  return args.size() > count && args[0] == verb;
}

Status soulAgentMD(Context& ctx, Args args) {
  if (!fitsForm(args, "set", 2)) return Error(agentMDUsage);
  // The file is read before any request, so a bad file sends nothing.
  ORV_ASSIGN_OR_RETURN(std::string text, readTextFile(args[2]));
  return patchAgentSoul(
      ctx, args[1], [&](JSONWriter& w) { w.beginObject().member("agent_md", text).endObject(); },
      hasFlag(args.subspan(3), "--json"));
}

Status soulManifest(Context& ctx, Args args) {
  if (!fitsForm(args, "set", 2)) return Error(manifestUsage);
  ORV_ASSIGN_OR_RETURN(JSON manifest, readManifestFile(args[2], "invalid manifest JSON"));
  return patchAgentSoul(
      ctx, args[1],
      [&](JSONWriter& w) { w.beginObject().member("manifest", manifest).endObject(); },
      hasFlag(args.subspan(3), "--json"));
}

// Read, modify, write: the skill is read locally, the current soul is fetched, the named skill is
// replaced or appended, and the body carries the whole skills list, not just the new skill.
Status soulSkill(Context& ctx, Args args) {
  if (!fitsForm(args, "set", 3)) return usageError(agentsSoulSkillUsage);
  // Read before the GET, so a bad name or path fails without contacting the platform.
  ORV_ASSIGN_OR_RETURN(cliAgentSoulSkill skill, readSoulSkill(args[2], args[3]));
  ORV_ASSIGN_OR_RETURN(cliAgentSoul soul, fetchAgentSoul(ctx, args[1]));
  std::vector<cliAgentSoulSkill> skills = replaceSoulSkill(soul.Skills, skill);
  return patchAgentSoul(
      ctx, args[1],
      [&](JSONWriter& w) {
        w.beginObject().key("skills");
        writeJSONValue(w, skills);
        w.endObject();
      },
      hasFlag(args.subspan(4), "--json"));
}

Status soulMemory(Context& ctx, Args args) {
  if (!fitsForm(args, "add", 1)) return usageError(agentsSoulMemoryUsage);
  // Flags begin after "add <agent-id>", at index 2.
  Args flags = args.subspan(2);
  ORV_ASSIGN_OR_RETURN(JSON memories, memorySeeds(flagValues(flags, "--memory"),
                                                  flagValues(flags, "--memory-file")));
  // With no item to add, whether because no flags were given or because every text and file was
  // blank, this is reported as a usage error and nothing is sent.
  if (memories.empty()) return usageError(agentsSoulMemoryUsage);
  return patchAgentSoul(
      ctx, args[1],
      [&](JSONWriter& w) { w.beginObject().member("memories", memories).endObject(); },
      hasFlag(flags, "--json"));
}

// A function-local static, so the table is built once and shared by dispatch and by the command
// spec.
const commandGroup& soulGroup() {
  static const commandGroup group{
      .header = agentsSoulHeaderSpec(),
      .verbs =
          {
              {"get", soulGet, agentsSoulGetSpec},
              {"agent-md", soulAgentMD, agentsSoulAgentMDSpec},
              {"manifest", soulManifest, agentsSoulManifestSpec},
              {"skill", soulSkill, agentsSoulSkillSpec},
              {"memory", soulMemory, agentsSoulMemorySpec},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

}  // namespace

// Usage checks come first, then id validation, then every local read, then a single POST; a
// failure at any step sends nothing.
Status agentsDeploy(Context& ctx, Args args) {
  if (args.empty()) return Error(deployUsage);
  // Flags are read from the words after the id, the same range in which --json is looked for.
  deployFlags flags(args.subspan(1));
  if (!flags.deploysSomething()) return Error(deployUsage);
  ORV_ASSIGN_OR_RETURN(std::string id, idPathSegment("id", args[0]));
  ORV_ASSIGN_OR_RETURN(JSON body, deployBody(flags));
  ORV_ASSIGN_OR_RETURN(std::string text, writeBody([&](JSONWriter& w) { w.value(body); }));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", "/v1/agents/" + id + "/versions", std::move(text)));
  printAgentVersionResponse(ctx.console, reply, hasFlag(args.subspan(1), "--json"));
  return okStatus();
}

Status agentsSoul(Context& ctx, Args args) { return dispatchGroup(ctx, soulGroup(), args); }

commandSpec agentsSoulCommandSpec() { return groupCommandSpec(soulGroup()); }

// The id is validated before the body is written, so an invalid id sends no request.
Status patchAgentSoul(Context& ctx, std::string_view agentID, const bodyWriter& body, bool json) {
  ORV_ASSIGN_OR_RETURN(std::string id, idPathSegment("id", agentID));
  ORV_ASSIGN_OR_RETURN(std::string text, writeBody(body));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "PATCH", "/v1/agents/" + id + "/soul", std::move(text)));
  printAgentSoulResponse(ctx.console, reply, json);
  return okStatus();
}

Result<cliAgentSoul> fetchAgentSoul(Context& ctx, std::string_view agentID) {
  ORV_ASSIGN_OR_RETURN(std::string id, idPathSegment("id", agentID));
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", "/v1/agents/" + id + "/soul"));
  // A reply without envelope data is refused before decodeData is tried.
  if (!envelopeData(reply)) return Error("invalid soul response");
  return decodeData<cliAgentSoul>(reply);
}

// Keeps order and replaces in place every skill of the same name: [a, b, a] with a new a gives
// [a', b, a'], and with a new c gives [a, b, a, c].
std::vector<cliAgentSoulSkill> replaceSoulSkill(const std::vector<cliAgentSoulSkill>& current,
                                                const cliAgentSoulSkill& skill) {
  std::vector<cliAgentSoulSkill> skills;
  bool replaced = false;
  for (const cliAgentSoulSkill& existing : current) {
    if (existing.Name == skill.Name) {
      skills.push_back(skill);
      replaced = true;
    } else {
      skills.push_back(existing);
    }
  }
  if (!replaced) skills.push_back(skill);
  return skills;
}

}  // namespace orvanta::cli
