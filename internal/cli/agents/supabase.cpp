#include "internal/cli/agents/supabase.h"

#include "internal/cli/agents/supabase_output.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/tools/invoke.h"
#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

constexpr const char* supabaseGroupUsage = "usage: orvanta supabase <projects|api-keys> [--json]";
constexpr const char* supabaseProjectsUsage = "orvanta supabase projects <list|create> [--json]";
constexpr const char* supabaseAPIKeysUsage =
    "orvanta supabase api-keys get --project-ref <ref> [--reveal] [--json]";
constexpr const char* supabaseCreateUsage =
    "usage: orvanta supabase projects create --name <name> --organization-slug <slug> "
    "--db-pass <password> [--json]";

// Sets "access_token" when a token is found, replacing every member of that name.
void addSupabaseAccessToken(JSON& input, const std::string& token) {
  if (token.empty()) return;
  while (input.erase("access_token") > 0) {
  }
  input["access_token"] = token;
}

Status supabaseProjectsList(Context& ctx, Args flags) {
  JSON input = JSON::object();
  addSupabaseAccessToken(input, supabaseAccessToken(ctx.env, flags));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       invokeWithInputBytes(ctx, "supabase.projects.list", input));
  printSupabaseProjectsListResponse(ctx.console, reply, hasFlag(flags, "--json"));
  return okStatus();
}

Result<JSON> supabaseCreateInputFromBody(const std::string& body) {
  auto parsed = parseJSON(body);
  if (!parsed || !parsed->is_object()) return Error("--body must be a JSON object");
  return std::move(*parsed);
}

Result<JSON> supabaseCreateInputFromFlags(Args flags) {
  std::string name = trimSpace(flagValue(flags, "--name"));
  std::string organization = trimSpace(flagValue(flags, "--organization-slug"));
  std::string password = flagValue(flags, "--db-pass");
  if (name.empty() || organization.empty() || password.empty()) return Error(supabaseCreateUsage);
  JSON input = JSON::object();
  input["name"] = name;
  input["organization_slug"] = organization;
  input["db_pass"] = password;
  std::string region = flagValue(flags, "--region");
  if (!region.empty()) input["region"] = region;
  std::string size = flagValue(flags, "--desired-instance-size");
  if (!size.empty()) input["desired_instance_size"] = size;
  return input;
}

Status supabaseProjectsCreate(Context& ctx, Args flags) {
  std::string body = flagValue(flags, "--body");
  ORV_ASSIGN_OR_RETURN(JSON input, body.empty() ? supabaseCreateInputFromFlags(flags)
                                                : supabaseCreateInputFromBody(body));
  addSupabaseAccessToken(input, supabaseAccessToken(ctx.env, flags));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       invokeWithInputBytes(ctx, "supabase.projects.create", input));
  printSupabaseProjectCreateResponse(ctx.console, reply, hasFlag(flags, "--json"));
  return okStatus();
}

// The catalog lists no verbs under "supabase projects" and "supabase
// api-keys"; their usage lines name them.
const commandGroup& supabaseProjectsGroup() {
  static const commandGroup group{
      .header = makeCommandSpec({"supabase", "projects"}, "List or create Supabase projects.",
                                supabaseProjectsUsage),
      .verbs =
          {
              {"list", supabaseProjectsList, nullptr},
              {"create", supabaseProjectsCreate, nullptr},
          },
      .noWords = onNoWords::usageError,
  };
  return group;
}

Status supabaseProjects(Context& ctx, Args args) {
  return dispatchGroup(ctx, supabaseProjectsGroup(), args);
}

Status supabaseAPIKeysGet(Context& ctx, Args flags) {
  std::string projectRef = trimSpace(flagValue(flags, "--project-ref"));
  if (projectRef.empty()) return Error("--project-ref is required");
  bool reveal = hasFlag(flags, "--reveal");
  JSON input = JSON::object();
  input["project_ref"] = projectRef;
  input["reveal"] = reveal;
  addSupabaseAccessToken(input, supabaseAccessToken(ctx.env, flags));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       invokeWithInputBytes(ctx, "supabase.project.api_keys", input));
  return printSupabaseAPIKeysResponse(ctx.console, reply, hasFlag(flags, "--json"), reveal);
}

const commandGroup& supabaseAPIKeysGroup() {
  static const commandGroup group{
      .header = makeCommandSpec({"supabase", "api-keys"},
                                "Get Supabase API keys, redacted unless --reveal is used.",
                                supabaseAPIKeysUsage),
      .verbs = {{"get", supabaseAPIKeysGet, nullptr}},
      .noWords = onNoWords::usageError,
  };
  return group;
}

Status supabaseAPIKeys(Context& ctx, Args args) {
  return dispatchGroup(ctx, supabaseAPIKeysGroup(), args);
}

const commandGroup& supabaseGroup() {
  static const commandGroup group{
      .header = groupHeader({"supabase"}, "Manage Supabase projects through Orvanta.",
                            "orvanta supabase <projects|api-keys>", "providers"),
      .verbs =
          {
              {"projects", supabaseProjects,
               [] { return groupCommandSpec(supabaseProjectsGroup()); }},
              {"api-keys", supabaseAPIKeys,
               [] { return groupCommandSpec(supabaseAPIKeysGroup()); }},
          },
      .usageError = supabaseGroupUsage,
  };
  return group;
}

}  // namespace

std::string supabaseAccessToken(const Environment& env, Args flags) {
  std::string token = trimSpace(flagValue(flags, "--access-token"));
  if (!token.empty()) return token;
  return trimSpace(env.get("SUPABASE_ACCESS_TOKEN"));
}

Status supabase(Context& ctx, Args args) { return dispatchGroup(ctx, supabaseGroup(), args); }

commandSpec supabaseCommandSpec() { return groupCommandSpec(supabaseGroup()); }

}  // namespace orvanta::cli
