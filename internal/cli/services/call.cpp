/*
 * Resolves the id given to `call` and runs it through the common tool-call path, and hands `show`
 * to servicesShow. An id is tried first as a platform tool, then as a service card whose default
 * operation is taken, and last as an operation id searched for across the catalog, whose hits'
 * cards are fetched and scanned for an exact match. A found OperationRef becomes a ToolSpec of
 * kind "operation" and is run by callToolSpec with the remaining words as flags. The tool lookup
 * comes before any catalog request, and operationSearchLimit bounds both the search query and the
 * cards fetched from its reply.
 */
#include "internal/cli/services/call.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/positional.h"
#include "internal/cli/services/search.h"
#include "internal/cli/tools/tool.h"
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

using servicecatalog::OperationRef;
using servicecatalog::ServiceCard;

// The search asks for this many hits, and no more cards than that are
// fetched, whatever the reply holds.
constexpr std::size_t operationSearchLimit = 50;

constexpr const char* callUsage =
    "orvanta call <operation-id|service-id> [--input '{...}' | --input-file input.json] "
    "[--scope public|owned] [--confirm] [--wait] [--json]";

// The position of the word that firstPositionalArg finds.
std::optional<std::size_t> firstPositionalIndex(Args words) {
  // Values of value flags, as in `--scope owned`, are not positional, and the tests show blank
  // words are not either, so `call --scope owned` has no id.
  std::vector<std::size_t> found = positionalIndexes(words, commonValueFlags(), 1);
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Keeps every other word in order, including any later word equal to the id: {"--json",
// "web.search", "--input", "{}"} with skipped 1 gives {"--json", "--input", "{}"}.
Words allWordsBut(Args words, std::size_t skipped) {
  Words rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != skipped) rest.push_back(words[i]);
  }
  return rest;
}

// A default operation names an operation whole or by the ending after a ".".
bool namesOperation(std::string_view wanted, const std::string& operationID) {
  // The ending must follow a dot: with wanted "search", both "search" and "web.search" match,
  // while "earch" does not match "web.search".
  return operationID == wanted || operationID.ends_with("." + std::string(wanted));
}

std::string operationSearchPath(std::string_view operationID, std::string_view scope) {
  // std::map orders the keys, so the path reads limit, q, then scope, e.g.
  // "/v1/services/search?limit=50&q=web.search"; a ":" in the id is escaped as %3A.
  std::map<std::string, std::vector<std::string>> query = {
      {"limit", {std::to_string(operationSearchLimit)}},
      {"q", {std::string(operationID)}},
  };
  if (!scope.empty()) query["scope"] = {std::string(scope)};
  return "/v1/services/search?" + encodeQuery(query);
}

// A service card's default operation, else an operation of that id. The
// card fetch's own error is never shown: the id may name an operation.
Result<OperationRef> resolveOperation(Context& ctx, const std::string& id,
                                      const std::string& scope) {
  // Any failure of the card fetch (HTTP error, unreadable reply, card without id) falls through to
  // the search, but a card that reads and then has no usable default returns defaultOperationRef's
  // error without any search.
  auto card = fetchServiceCard(ctx, id, scope);
  if (card) return defaultOperationRef(*card);
  return fetchOperationRef(ctx, id, scope);
}

}  // namespace

Status show(Context& ctx, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, showCommandSpec(), false);
  return servicesShow(ctx, args);
}

Status call(Context& ctx, Args args, const toolResultTables& tables) {
  if (args.empty()) return printRecordHelp(ctx.console, callCommandSpec(), false);
  // Only the first positional word is the id; every other word, positional or not, goes on as a
  // flag word to the tool call.
  const std::optional<std::size_t> at = firstPositionalIndex(args);
  if (!at) return Error("service or operation id is required");
  const std::string id = trimSpace(args[*at]);
  const Words flags = allWordsBut(args, *at);
  // A failed lookup, whatever its cause, only means that the id is not a tool.
  if (toolRunner(ctx).tool(id)) return callToolSpecByID(ctx, tables, id, flags).status();
  // Trimming turns " owned " into "owned" and "--scope= " into blank, and a blank scope is left
  // out of every path.
  const std::string scope = trimSpace(flagValue(flags, "--scope"));
  ORV_ASSIGN_OR_RETURN(OperationRef operation, resolveOperation(ctx, id, scope));
  return callOperationRef(ctx, tables, flags, operation);
}

Result<ServiceCard> fetchServiceCard(Context& ctx, std::string_view serviceID,
                                     std::string_view scope) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", serviceCardPath(serviceID, scope)));
  auto envelope = servicecatalog::decodeServiceCardEnvelope(reply);
  // A reply that decodes but has an empty id is treated like one that does not decode; the message
  // quotes the id as passed, not as escaped in the path.
  if (!envelope || envelope->data.id.empty()) {
    return Error("could not parse service card for " + quote(serviceID));
  }
  return std::move(envelope->data);
}

Result<OperationRef> defaultOperationRef(const ServiceCard& card) {
  const std::vector<OperationRef>& operations = card.operations;
  if (operations.empty()) {
    return Error("service " + quote(card.id) + " has no callable operations");
  }
  // A single operation is taken even when the card's default names something else.
  if (operations.size() == 1) return operations.front();
  // A blank default names no operation (it would match a blank id).
  const std::string wanted = trimSpace(servicecatalog::defaultOperation(card));
  if (!wanted.empty()) {
    // The default is trimmed first, so " y\n" names "a.y"; the first operation in card order that
    // matches wins, so "x" picks "a.x" over "b.x".
    for (const OperationRef& operation : operations) {
      if (namesOperation(wanted, operation.id)) return operation;
    }
  }
  // The error lists the non-blank ids in card order: an id of "" or " " is left out, while "x."
  // stays.
  std::vector<std::string> ids;
  for (const OperationRef& operation : operations) {
    if (!trimSpace(operation.id).empty()) ids.push_back(operation.id);
  }
  return Error("service " + quote(card.id) + " has multiple operations; run `orvanta show " +
               card.id + "` and call one of: " + joinTexts(ids, ", "));
}

Result<OperationRef> fetchOperationRef(Context& ctx, std::string_view operationID,
                                       std::string_view scope) {
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "GET", operationSearchPath(operationID, scope)));
  auto search = servicecatalog::decodeServiceSearchEnvelope(reply);
  if (!search) return Error("could not search service operations for " + quote(operationID));
  std::optional<OperationRef> found;
  std::size_t matches = 0;
  std::size_t fetched = 0;
  for (const servicecatalog::SearchResult& hit : search->data) {
    // fetched is counted before the check, so hits 0 to 49 are processed and the 51st breaks: with
    // 60 hits only 50 cards are fetched.
    if (fetched++ == operationSearchLimit) break;
    // A hit whose card cannot be fetched or read is passed over.
    auto card = fetchServiceCard(ctx, hit.id, scope);
    if (!card) continue;
    for (OperationRef& operation : card->operations) {
      // The match is exact and case-sensitive here: "Web.Search" does not match "web.search", and
      // no ending match applies.
      if (operation.id != operationID) continue;
      // Only the first match is kept, yet every match is counted, including one card reached
      // through two hits or listing the id twice, so any second match makes the id ambiguous.
      if (++matches == 1) found = std::move(operation);
    }
  }
  if (matches == 0) return Error("service or operation " + quote(operationID) + " not found");
  if (matches > 1) {
    return Error("operation " + quote(operationID) +
                 " is ambiguous; use `orvanta show <service-id>` and call the exact operation");
  }
  return std::move(*found);
}

toolprotocol::ToolSpec toolSpecFromOperationRef(const OperationRef& operation) {
  toolprotocol::ToolSpec tool;
  tool.ID = operation.id;
  tool.Name = operation.name;
  tool.Kind = "operation";
  tool.Provider = operation.provider;
  tool.Description = operation.description;
  tool.ServiceID = operation.service_id;
  tool.Category = operation.category;
  tool.Aliases = operation.aliases;
  tool.Action = operation.action;
  tool.Tags = operation.tags;
  tool.Policy = operation.policy;
  tool.Availability = operation.availability;
  tool.ResourceEffects = operation.resource_effects;
  tool.Execution = operation.execution;
  return tool;
}

Status callOperationRef(Context& ctx, const toolResultTables& tables, Args flags,
                        const OperationRef& operation) {
  const toolprotocol::ToolSpec tool = toolSpecFromOperationRef(operation);
  // The descriptor is at hand: the loader does no lookup of its own.
  auto load = [&tool]() -> Result<toolprotocol::ToolSpec> { return tool; };
  return callToolSpec(ctx, tables, load, flags).status();
}

commandSpec showCommandSpec() {
  commandSpec spec = makeCommandSpec({"show"}, "Show a service card.",
                                     "orvanta show <service-id> [--scope public|owned] [--json]");
  spec.Description =
      "Generic alias for service discovery detail. Use this before calling unfamiliar services "
      "so agents can inspect operations, examples, pricing, and config status.";
  spec.Category = "services";
  spec.Flags = {discoveryScopeFlag(), jsonFlag()};
  spec.Examples = {"orvanta show web-intelligence", "orvanta show agent:agent_123 --scope owned"};
  return spec;
}

commandSpec callCommandSpec() {
  commandSpec spec = makeCommandSpec({"call"}, "Call a service operation.", callUsage);
  spec.Description =
      "Generic alias for machine-friendly operation calls. Passing a tool id calls it directly; "
      "passing a service id is allowed only when the service has one default operation.";
  spec.Category = "tools";
  spec.Flags = {
      {"--input", "json", "Input object."},
      {"--input-file", "path", "Read input object from a JSON file."},
      {"--scope", "public|owned", "Discovery scope used only when resolving a service id."},
      {"--confirm", "", "Confirm costly or side-effecting calls."},
      {"--wait", "", "Poll async jobs until they finish."},
      jsonFlag(),
  };
  spec.Examples = {
      R"(orvanta call web.search --input '{"q":"Orvanta"}' --json)",
      R"(orvanta call web.zerquo.search --input '{"query":"Orvanta"}' --json)",
  };
  return spec;
}

}  // namespace orvanta::cli
