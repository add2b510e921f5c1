#include "internal/cli/tools/resources.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/tools/provision_output.h"

namespace orvanta::cli {
namespace {

constexpr const char* resourcesUsage =
    "usage: orvanta resources [list] [--json] | orvanta resources get <resource-id> [--json]";

Status showResources(const std::string& path, bool json) {
  auto reply = request("GET", path);
  if (!reply) return reply.error();
  printResourcesResponse(*reply, json);
  return okStatus();
}

}  // namespace

Status resources(const Words& words) {
  if (words.empty() || words[0] == "list" || words[0] == "--json") {
    return showResources("/v1/resources", hasFlag(words, "--json"));
  }
  if (words[0] == "get" && words.size() >= 2) {
    Words flags(words.begin() + 2, words.end());
    return showResources("/v1/resources/" + words[1], hasFlag(flags, "--json"));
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
