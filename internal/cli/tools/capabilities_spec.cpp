// The catalog record of the capabilities command.
#include "internal/cli/tools/capabilities.h"

namespace orvanta::cli {
namespace {

commandSpec child(const char* name, const char* summary, const char* usage) {
  // The usage text is set after construction because makeCommandSpec takes only the path and
  // summary here.
  commandSpec spec = makeCommandSpec({"capabilities", name}, summary);
  spec.Usage = usage;
  return spec;
}

}  // namespace

// Gives the same header text, usage and category as capabilitiesGroup, with children for list,
// show and search only.
commandSpec capabilitiesCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"capabilities"}, "Compatibility view of executable capabilities.");
  spec.Usage = "orvanta capabilities <list|show|search>";
  spec.Category = "tools";
  spec.Children = {
      child("list", "List capabilities.", "orvanta capabilities list [--json]"),
      child("show", "Show one capability.", "orvanta capabilities show <capability-id> [--json]"),
      child("search", "Search capabilities.", "orvanta capabilities search <query> [--json]"),
  };
  return spec;
}

}  // namespace orvanta::cli
