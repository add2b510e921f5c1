/*
 * Builds the "supabase" command tree: a top group whose "projects" and "api-keys" subgroups
 * dispatch to verbs. Each verb assembles a JSON tool input, adds the access token, invokes a
 * platform tool by id and hands the reply to the renderers in supabase_output. The reply masks
 * reach every handler through withMasks, which captures them by reference, so the masks passed to
 * supabase must stay alive while dispatch runs. The spec functions build the same groups with
 * empty masks only to derive command records, so help text and dispatch share one definition.
 */
#include "internal/cli/agents/supabase.h"

#include "internal/cli/agents/supabase_output.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/tools/invoke.h"
#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Only the top group's line carries the "usage:" prefix; the subgroup lines go to makeCommandSpec
// as usage text.
constexpr const char* supabaseGroupUsage = "usage: orvanta supabase <projects|api-keys> [--json]";
constexpr const char* supabaseProjectsUsage = "orvanta supabase projects <list|create> [--json]";
constexpr const char* supabaseAPIKeysUsage =
    "orvanta supabase api-keys get --project-ref <ref> [--reveal] [--json]";
// Returned as the error whenever a required create flag is missing or blank.
constexpr const char* supabaseCreateUsage =
    "usage: orvanta supabase projects create --name <name> --organization-slug <slug> "
    "--db-pass <password> [--json]";

// Sets "access_token" when a token is found, replacing every member of that name.
void addSupabaseAccessToken(JSON& input, const std::string& token) {
  // With no token found the input is left as is, so an "access_token" supplied inside --body
  // survives.
  if (token.empty()) return;
  while (input.erase("access_token") > 0) {
  }
  // Assigned after the erase loop, so this value is the only one present.
  input["access_token"] = token;
}

// The list call sends no parameters besides the token, so the input may be an empty object.
Status supabaseProjectsList(Context& ctx, Args flags, const toolReplyMasks& masks) {
  JSON input = JSON::object();
  addSupabaseAccessToken(input, supabaseAccessToken(ctx.env, flags));
  // A failed invocation returns its status here and nothing is printed.
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       invokeWithInputBytes(ctx, masks, "supabase.projects.list", input));
  printSupabaseProjectsListResponse(ctx.console, reply, hasFlag(flags, "--json"));
  return okStatus();
}

Result<JSON> supabaseCreateInputFromBody(const std::string& body) {
  auto parsed = parseJSON(body);
  // Invalid JSON, arrays, strings and null are all rejected with the same message.
  if (!parsed || !parsed->is_object()) return Error("--body must be a JSON object");
  return std::move(*parsed);
}

Result<JSON> supabaseCreateInputFromFlags(Args flags) {
  // Name and organization are trimmed before the emptiness check, so "  " counts as missing; the
  // password is taken verbatim.
  std::string name = trimSpace(flagValue(flags, "--name"));
  std::string organization = trimSpace(flagValue(flags, "--organization-slug"));
  std::string password = flagValue(flags, "--db-pass");
  if (name.empty() || organization.empty() || password.empty()) return Error(supabaseCreateUsage);
  JSON input = JSON::object();
  input["name"] = name;
  input["organization_slug"] = organization;
  input["db_pass"] = password;
  // Optional members are added only when non-empty and, unlike the name, are not trimmed.
  std::string region = flagValue(flags, "--region");
  if (!region.empty()) input["region"] = region;
  std::string size = flagValue(flags, "--desired-instance-size");
  if (!size.empty()) input["desired_instance_size"] = size;
  return input;
}

Status supabaseProjectsCreate(Context& ctx, Args flags, const toolReplyMasks& masks) {
  std::string body = flagValue(flags, "--body");
  // A non-empty --body wins outright: --name, --organization-slug and --db-pass are then ignored
  // and not checked.
  ORV_ASSIGN_OR_RETURN(JSON input, body.empty() ? supabaseCreateInputFromFlags(flags)
                                                : supabaseCreateInputFromBody(body));
  // Added after the input is built, so a found token replaces any token the body carried.
  addSupabaseAccessToken(input, supabaseAccessToken(ctx.env, flags));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       invokeWithInputBytes(ctx, masks, "supabase.projects.create", input));
  printSupabaseProjectCreateResponse(ctx.console, reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status supabaseAPIKeysGet(Context& ctx, Args flags, const toolReplyMasks& masks) {
  std::string projectRef = trimSpace(flagValue(flags, "--project-ref"));
  if (projectRef.empty()) return Error("--project-ref is required");
  bool reveal = hasFlag(flags, "--reveal");
  JSON input = JSON::object();
  input["project_ref"] = projectRef;
  // reveal goes both into the tool input and to the invocation itself, and the printer below gets
  // it as well.
  input["reveal"] = reveal;
  addSupabaseAccessToken(input, supabaseAccessToken(ctx.env, flags));
  ORV_ASSIGN_OR_RETURN(
      std::string reply,
      invokeWithInputBytes(ctx, masks, "supabase.project.api_keys", input, reveal));
  // Returns the printer's status because that printer can refuse to print key values.
  return printSupabaseAPIKeysResponse(ctx.console, reply, hasFlag(flags, "--json"), reveal);
}

using supabaseCommand = Status (*)(Context& ctx, Args args, const toolReplyMasks& masks);

// A handler with the masks its tool calls go through.
Handler withMasks(supabaseCommand command, const toolReplyMasks& masks) {
  // masks is captured by reference, so the handler must not outlive the masks object it was built
  // from.
  return [command, &masks](Context& ctx, Args args) { return command(ctx, args, masks); };
}

// The catalog lists no verbs under "supabase projects" and "supabase
// api-keys"; their usage lines name them.
commandGroup supabaseProjectsGroup(const toolReplyMasks& masks) {
  // The nullptr third members mean these verbs carry no spec function of their own.
  return {
      .header = makeCommandSpec({"supabase", "projects"}, "List or create Supabase projects.",
                                supabaseProjectsUsage),
      .verbs =
          {
              {"list", withMasks(supabaseProjectsList, masks), nullptr},
              {"create", withMasks(supabaseProjectsCreate, masks), nullptr},
          },
      .noWords = onNoWords::usageError,
  };
}

commandGroup supabaseAPIKeysGroup(const toolReplyMasks& masks) {
  return {
      .header = makeCommandSpec({"supabase", "api-keys"},
                                "Get Supabase API keys, redacted unless --reveal is used.",
                                supabaseAPIKeysUsage),
      .verbs = {{"get", withMasks(supabaseAPIKeysGet, masks), nullptr}},
      .noWords = onNoWords::usageError,
  };
}

Status supabaseProjects(Context& ctx, Args args, const toolReplyMasks& masks) {
  return dispatchGroup(ctx, supabaseProjectsGroup(masks), args);
}

Status supabaseAPIKeys(Context& ctx, Args args, const toolReplyMasks& masks) {
  return dispatchGroup(ctx, supabaseAPIKeysGroup(masks), args);
}

// The records run no handler, so empty masks stand in for the program's.
commandSpec supabaseProjectsSpec() {
  return groupCommandSpec(supabaseProjectsGroup(toolReplyMasks{}));
}
commandSpec supabaseAPIKeysSpec() {
  return groupCommandSpec(supabaseAPIKeysGroup(toolReplyMasks{}));
}

// Unlike the subgroups, the top group reports its usage line through usageError and gives each
// verb a spec function that yields its subgroup's record.
commandGroup supabaseGroup(const toolReplyMasks& masks) {
  return {
      .header = groupHeader({"supabase"}, "Manage Supabase projects through Orvanta.",
                            "orvanta supabase <projects|api-keys>", "providers"),
      .verbs =
          {
              {"projects", withMasks(supabaseProjects, masks), supabaseProjectsSpec},
              {"api-keys", withMasks(supabaseAPIKeys, masks), supabaseAPIKeysSpec},
          },
      .usageError = supabaseGroupUsage,
  };
}

}  // namespace

std::string supabaseAccessToken(const Environment& env, Args flags) {
  // A flag of only blanks trims to empty and falls through to the environment; e.g. --access-token
  // "  " with SUPABASE_ACCESS_TOKEN=" t " yields "t".
  std::string token = trimSpace(flagValue(flags, "--access-token"));
  if (!token.empty()) return token;
  return trimSpace(env.get("SUPABASE_ACCESS_TOKEN"));
}

Status supabase(Context& ctx, Args args, const toolResultTables& tables) {
  return dispatchGroup(ctx, supabaseGroup(tables.masks), args);
}

// Built with empty masks, like the subgroup specs, since producing the record runs no handler.
commandSpec supabaseCommandSpec() { return groupCommandSpec(supabaseGroup(toolReplyMasks{})); }

}  // namespace orvanta::cli
