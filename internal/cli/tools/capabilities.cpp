/*
 * Implements the capabilities command group (list, search, show, and get as an alias of show) over
 * the tool catalog. Each tool executed as a capability is converted into the older capability
 * record. When the catalog cannot be read, or when --json is given, the commands fall back to GET
 * /v1/capabilities. Search turns its query into a --query filter word and then shares the list
 * path. The verb table is built once in capabilitiesGroup, and both dispatch and the command spec
 * are derived from it. The public print and parse helpers render replies from the old endpoint.
 */
#include "internal/cli/tools/capabilities.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"

namespace orvanta::cli {
namespace {

// The tool catalog's capability view, or the old list endpoint when the
// catalog cannot be read or the raw reply is wanted.
Status listCapabilities(Context& ctx, Args filterWords, bool json) {
  // With --json the catalog is never read, so the old endpoint's body reaches
  // printCapabilitiesListResponse, which prints it as received whatever filters were given.
  if (!json) {
    // Each descriptor becomes its row and is let go: a catalog of thousands
    // is never held whole.
    capabilityFilter filter(filterWords);
    capabilityListText list;
    // The second callback replaces the list with an empty one, so rows already added from a
    // catalog that fails partway are dropped before the fallback prints its own.
    catalogSink sink{[&](toolprotocol::ToolSpec&& tool) {
                       // Tools of any other execution type are skipped: in the tests, items.get
                       // with type "http" never appears.
                       if (!executedAsCapability(tool)) return;
                       // The descriptor is moved in because it is not touched again, and the
                       // filter tests the converted record's fields.
                       cliCapability record = capabilityFromTool(std::move(tool));
                       if (filter.passes(record)) list.add(record);
                     },
                     [&] { list = capabilityListText(); }};
    // The list is printed only when catalogEach reports success; otherwise control falls through
    // to the old endpoint below.
    if (toolRunner(ctx).catalogEach(sink)) {
      list.print(ctx.console);
      return okStatus();
    }
  }
  // Reached for --json or after a catalog failure, and a failed request returns its error status,
  // e.g. 503 gives exit 1 with "request failed with status 503: gone".
  ORV_ASSIGN_OR_RETURN(std::string body, request(ctx, "GET", "/v1/capabilities"));
  printCapabilitiesListResponse(ctx.console, body, filterWords);
  return okStatus();
}

Status capabilitiesList(Context& ctx, Args args) {
  // --json may appear anywhere among the words, and the same words also serve as the filter words.
  return listCapabilities(ctx, args, hasFlag(args, "--json"));
}

Status capabilitiesSearch(Context& ctx, Args args) {
  // A query is required; without one the command stops before any request.
  if (args.empty()) return Error("usage: orvanta capabilities search <query> [--json]");
  // The query becomes the value of --query, and the remaining words follow it unchanged. For
  // example, "search tarvel --kind INVOKE" becomes {"--query", "tarvel", "--kind", "INVOKE"}, so
  // both the query and the kind filter apply.
  Words filterWords = {"--query", args[0]};
  filterWords.insert(filterWords.end(), args.begin() + 1, args.end());
  // The --json test skips args[0], so the query word itself never switches to JSON output.
  return listCapabilities(ctx, filterWords, hasFlag(args.subspan(1), "--json"));
}

Status capabilitiesShow(Context& ctx, Args args) {
  if (args.empty()) return Error("usage: orvanta capabilities show <capability-id> [--json]");
  const std::string& id = args[0];
  bool json = hasFlag(args.subspan(1), "--json");
  if (!json) {
    // In text mode the runner's lookup by id comes first, and only an empty result leads to
    // /v1/capabilities/<id>.
    if (auto tool = toolRunner(ctx).tool(id)) {
      ctx.out(formatCapabilityDetail(capabilityFromTool(std::move(*tool))) + "\n");
      return okStatus();
    }
  }
  // Fetched either for --json or after the lookup gave nothing; a request error is returned as the
  // command's status.
  ORV_ASSIGN_OR_RETURN(std::string body, request(ctx, "GET", "/v1/capabilities/" + id));
  printCapabilityDetailResponse(ctx.console, body, json);
  return okStatus();
}

const commandGroup& capabilitiesGroup() {
  // A function-local static, so it is built on the first call and shared by dispatch and the
  // command spec. Verbs appear in help in this order.
  static const commandGroup group{
      .header = groupHeader({"capabilities"}, "Compatibility view of executable capabilities.",
                            "orvanta capabilities <list|show|search>", "tools"),
      .verbs =
          {
              {"list", capabilitiesList,
               [] {
                 return makeCommandSpec({"capabilities", "list"}, "List capabilities.",
                                        "orvanta capabilities list [--json]");
               }},
              {"show", capabilitiesShow,
               [] {
                 return makeCommandSpec({"capabilities", "show"}, "Show one capability.",
                                        "orvanta capabilities show <capability-id> [--json]");
               }},
              {"search", capabilitiesSearch,
               [] {
                 return makeCommandSpec({"capabilities", "search"}, "Search capabilities.",
                                        "orvanta capabilities search <query> [--json]");
               }},
              {"get", capabilitiesShow, nullptr},  // the older word for show
          },
      .usageError = "usage: orvanta capabilities [list|show|search] [--json]",
  };
  // Returned by reference, which is fine because the static lives for the rest of the program.
  return group;
}

}  // namespace

Status capabilities(Context& ctx, Args args) {
  // Dispatch selects the verb from the first word and passes the remaining words to its handler.
  return dispatchGroup(ctx, capabilitiesGroup(), args);
}

// The spec comes from the same group, so the verbs it describes match those dispatched, apart from
// get, which has no spec factory.
commandSpec capabilitiesCommandSpec() { return groupCommandSpec(capabilitiesGroup()); }

// Field by field, Execution.Path becomes Endpoint, Execution.Method becomes Method and
// InputExample becomes Input. Every other moved field keeps its own name.
cliCapability capabilityFromTool(toolprotocol::ToolSpec tool) {
  cliCapability c;
  c.ID = std::move(tool.ID);
  c.Name = std::move(tool.Name);
  c.Kind = std::move(tool.Kind);
  c.Provider = std::move(tool.Provider);
  c.Description = std::move(tool.Description);
  c.Endpoint = std::move(tool.Execution.Path);
  c.Method = std::move(tool.Execution.Method);
  c.Pricing = std::move(tool.Pricing);
  // A plain value, copied rather than moved.
  c.CostCredits = tool.CostCredits;
  c.Input = std::move(tool.InputExample);
  c.Tags = std::move(tool.Tags);
  return c;
}

bool executedAsCapability(const toolprotocol::ToolSpec& tool) {
  const std::string& type = tool.Execution.Type;
  // An empty type counts too, e.g. cloudflare.worker with type "" and misc.tool with no execution
  // object are both listed in the tests.
  return type == "capability" || type.empty();
}

void printCapabilitiesListResponse(Console& console, std::string_view body, Args filterWords) {
  // With --json the body is written unchanged, and no filters are applied.
  if (hasFlag(filterWords, "--json")) return printJSON(console, body);
  // A body that does not parse as a list, e.g. {"data":"not a list"}, is printed as indented JSON
  // instead.
  if (auto records = parseCapabilitiesList(body)) {
    console.out(formatCapabilitiesList(filterCapabilities(std::move(*records), filterWords)) +
                "\n");
    return;
  }
  printPrettyJSON(console, body);
}

std::optional<cliCapability> parseCapabilityDetail(std::string_view body) {
  auto record = decodeData<cliCapability>(body);
  // A record without an ID is rejected, so the caller treats the body as unparsed.
  if (!record || record->ID.empty()) return std::nullopt;
  return std::move(*record);
}

namespace {

// Returns nullopt when the body is not a detail record with an ID, and leaves the fallback choice
// to the caller.
std::optional<std::string> formatCapabilityDetailResponse(std::string_view body) {
  auto record = parseCapabilityDetail(body);
  if (!record) return std::nullopt;
  return formatCapabilityDetail(*record);
}

}  // namespace

void printCapabilityDetailResponse(Console& console, std::string_view body, bool json) {
  // printRendered receives the json flag and the formatter; with --json the test shows the body
  // printed unchanged.
  printRendered(console, body, json, formatCapabilityDetailResponse);
}

}  // namespace orvanta::cli
