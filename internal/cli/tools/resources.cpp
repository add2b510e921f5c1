/*
 * Serves `orvanta resources`, a command group whose verbs each send one GET to the platform and
 * pass the reply to printResourcesResponse, either as text or as raw JSON. dispatchGroup picks the
 * verb from the first word. With no words it runs the first verb, list, and an unknown verb gives
 * resourcesUsage. The group is built once as a function-local static, and both the handler and the
 * catalog record read that same instance.
 */
#include "internal/cli/tools/resources.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/tools/provision_output.h"

namespace orvanta::cli {
namespace {

constexpr const char* resourcesUsage =
    "usage: orvanta resources [list] [--json] | orvanta resources get <resource-id> [--json]";

// A failed request returns its error before anything is printed.
Status showResources(Context& ctx, const std::string& path, bool json) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", path));
  printResourcesResponse(ctx.console, reply, json);
  return okStatus();
}

Status resourcesList(Context& ctx, Args args) {
  return showResources(ctx, "/v1/resources", hasFlag(args, "--json"));
}

// A first word "--json" lists as raw JSON.
Status resourcesListJSON(Context& ctx, Args) { return showResources(ctx, "/v1/resources", true); }

Status resourcesGet(Context& ctx, Args args) {
  // `get` with no id is a usage error and sends no request.
  if (args.empty()) return Error(resourcesUsage);
  // Only the words after the id are searched for --json, so `get --json` fetches the id "--json".
  // The id is put into the path without escaping.
  return showResources(ctx, "/v1/resources/" + args[0], hasFlag(args.subspan(1), "--json"));
}

const commandGroup& resourcesGroup() {
  static const commandGroup group{
      .header = groupHeader({"resources"}, "List or inspect provisioned resources.",
                            "orvanta resources [list|get]", "provisioning"),
      .verbs =
          {
              {"list", resourcesList,
               [] {
                 return makeCommandSpec({"resources", "list"}, "List resources.",
                                        "orvanta resources list [--json]");
               }},
              {"get", resourcesGet,
               [] {
                 return makeCommandSpec({"resources", "get"}, "Get one resource.",
                                        "orvanta resources get <resource-id> [--json]");
               }},
              {"--json", resourcesListJSON, nullptr},
          },
      .noWords = onNoWords::runFirstVerb,
      .usageError = resourcesUsage,
  };
  return group;
}

}  // namespace

Status resources(Context& ctx, Args args) { return dispatchGroup(ctx, resourcesGroup(), args); }

commandSpec resourcesCommandSpec() { return groupCommandSpec(resourcesGroup()); }

}  // namespace orvanta::cli
