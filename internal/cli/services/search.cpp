/*
 * Implements `search` and `services show` against the catalog: search joins its positional words
 * into the query text and adds its filter flags as a sorted query string, and servicesShow fetches
 * one card by the path that serviceCardPath builds. serviceCardPath and discoveryScopeFlag are
 * also used by the call and show commands, so changes to them reach those as well.
 */
#include "internal/cli/services/search.h"

#include <map>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/positional.h"
#include "internal/cli/services/search_output.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

// The search's query string: the non-empty values, keys in sorted order.
std::string searchQueryString(Args args, const std::string& query) {
  // std::map sorts the keys, so the string reads category, limit, q, scope, service_id whatever
  // the flag order; a value that is empty after trimming is left out.
  std::map<std::string, std::vector<std::string>> values;
  auto add = [&values](const char* key, std::string value) {
    if (!value.empty()) values[key] = {std::move(value)};
  };
  add("q", query);
  add("service_id", trimSpace(flagValue(args, "--service-id")));
  add("category", trimSpace(flagValue(args, "--category")));
  add("scope", trimSpace(flagValue(args, "--scope")));
  // The limit text is sent as given, with no numeric check here.
  add("limit", trimSpace(flagValue(args, "--limit")));
  return encodeQuery(values);
}

}  // namespace

std::vector<std::string> positionalArgs(Args words) {
  return positionalWords(words, commonValueFlags());
}

std::string serviceCardPath(std::string_view id, std::string_view scope) {
  // The id is escaped as one path segment: "a:b" becomes "a%3Ab".
  std::string path = "/v1/services/" + pathEscapeServiceID(id);
  // Scope is added only when not blank, e.g. "/v1/services/ok?scope=owned".
  if (!scope.empty()) path += "?" + encodeQuery({{"scope", {std::string(scope)}}});
  return path;
}

flagSpec discoveryScopeFlag() {
  return {"--scope", "public|owned",
          "Discovery scope. Defaults to public; use owned for private/restricted resources you "
          "own."};
}

std::string positionalQuery(Args words) { return joinTexts(positionalArgs(words), " "); }

Status search(Context& ctx, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, searchCommandSpec(), false);
  // Positional words are joined with single spaces; a search needs a query or one of the two
  // filters, so --scope or --limit alone is refused before any request.
  const std::string query = positionalQuery(args);
  if (query.empty() && trimSpace(flagValue(args, "--service-id")).empty() &&
      trimSpace(flagValue(args, "--category")).empty()) {
    return Error("search query, --service-id, or --category is required");
  }
  ORV_ASSIGN_OR_RETURN(
      std::string reply,
      request(ctx, "GET", "/v1/services/search?" + searchQueryString(args, query)));
  // --json chooses how the reply is printed; the status is a success once the request succeeds.
  printServiceSearchResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status servicesShow(Context& ctx, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, servicesShowCommandSpec(), false);
  const std::string scope = trimSpace(flagValue(args, "--scope"));
  // The id is the first positional word, so `--json` alone gives "service id is required" before
  // any request.
  const std::string id = firstPositionalArg(args);
  if (id.empty()) return Error("service id is required");
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", serviceCardPath(id, scope)));
  printServiceDetailResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

commandSpec searchCommandSpec() {
  commandSpec spec = makeCommandSpec(
      {"search"}, "Search Orvanta services.",
      "orvanta search <query> [--service-id id] [--category category] [--scope public|owned] "
      "[--limit n] [--json]");
  spec.Description =
      "Search service cards before choosing a concrete tool, capability, route, agent, or worker "
      "entrypoint.";
  spec.Category = "services";
  spec.Flags = {
      {"--service-id", "id", "Restrict results to one service id."},
      {"--category", "category", "Restrict results to one canonical service category."},
      discoveryScopeFlag(),
      {"--limit", "n", "Maximum results. Defaults to 10, max 50."},
      rawJSONFlag(),
  };
  spec.Examples = {
      "orvanta search \"web research\"",
      "orvanta search \"上传 agent\"",
      "orvanta search \"出借本地算力\"",
      "orvanta search \"private agent\" --scope owned",
  };
  return spec;
}

commandSpec servicesShowCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"services", "show"}, "Show one service card and its operation refs.",
                      "orvanta services show <service-id> [--scope public|owned] [--json]");
  spec.Category = "services";
  spec.Flags = {discoveryScopeFlag(), jsonFlag()};
  spec.Examples = {"orvanta services show web-intelligence",
                   "orvanta services show agent:agent_123 --scope owned"};
  return spec;
}

}  // namespace orvanta::cli
