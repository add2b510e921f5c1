// The catalog record of the invoke command.
#include "internal/cli/tools/invoke.h"

namespace orvanta::cli {

commandSpec invokeCommandSpec() {
  commandSpec spec = makeCommandSpec(
      {"invoke"}, "Invoke a capability by id through the legacy compatibility command.");
  // Same command shape as invokeUsage in invoke.cpp, without its "usage: " prefix; the two strings
  // are separate, so a flag change has to touch both.
  spec.Usage = "orvanta invoke <capability-id> --input '{...}' [--confirm] [--wait] [--json]";
  // Ties this legacy command to the capabilities.invoke tool id.
  spec.ToolID = "capabilities.invoke";
  spec.Category = "tools";
  spec.Flags = {
      {"--input", "json", "Capability input object."},
      {"--confirm", "", "Confirm a side-effecting or costly action."},
      {"--wait", "", "Poll async jobs until they finish."},
      rawJSONFlag(),
  };
  spec.Examples = {R"(orvanta invoke web.search --input '{"query":"Orvanta"}' --json)"};
  return spec;
}

}  // namespace orvanta::cli
