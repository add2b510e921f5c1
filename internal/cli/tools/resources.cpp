#include "internal/cli/tools/resources.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/tools/provision_output.h"

namespace orvanta::cli {
namespace {

constexpr const char* resourcesUsage =
    "usage: orvanta resources [list] [--json] | orvanta resources get <resource-id> [--json]";

Status showResources(Context& ctx, const std::string& path, bool json) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", path));
  printResourcesResponse(ctx.console, reply, json);
  return okStatus();
}

}  // namespace

Status resources(Context& ctx, Args args) {
  if (args.empty() || args[0] == "list" || args[0] == "--json") {
    return showResources(ctx, "/v1/resources", hasFlag(args, "--json"));
  }
  if (args[0] == "get" && args.size() >= 2) {
    return showResources(ctx, "/v1/resources/" + args[1], hasFlag(args.subspan(2), "--json"));
  }
  return Error(resourcesUsage);
}

commandSpec resourcesCommandSpec() {
  commandSpec spec = makeCommandSpec({"resources"}, "List or inspect provisioned resources.");
  spec.Usage = "orvanta resources [list|get]";
  spec.Category = "provisioning";
  commandSpec list = makeCommandSpec({"resources", "list"}, "List resources.");
  list.Usage = "orvanta resources list [--json]";
  commandSpec get = makeCommandSpec({"resources", "get"}, "Get one resource.");
  get.Usage = "orvanta resources get <resource-id> [--json]";
  spec.Children = {std::move(list), std::move(get)};
  return spec;
}

}  // namespace orvanta::cli
