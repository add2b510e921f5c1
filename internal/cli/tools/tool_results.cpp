/*
 * Chooses how a tool's raw reply is printed as text. Entries in a table are tried in the order
 * they were added: an entry matches by exact tool ID, ID prefix or kind, and the first matching
 * formatter that returns text wins. print falls back, when no formatter knows the reply, to the
 * first matching entry's fallback, and then to the re-indented body. The built-in table puts the
 * provisioning group first, then the single-purpose renderers.
 */
#include "internal/cli/tools/tool_results.h"

#include <algorithm>

#include "internal/cli/frame/output.h"
#include "internal/cli/tools/credits_output.h"
#include "internal/cli/tools/provision_output.h"

namespace orvanta::cli {
namespace {

bool contains(const std::vector<std::string>& items, std::string_view value) {
  return std::find(items.begin(), items.end(), value) != items.end();
}

}  // namespace

// The matching is exact and case-sensitive, with no trimming. A prefix matches by starts_with on
// the raw ID.
bool toolRendererMatches(const toolRendererEntry& entry, std::string_view toolID,
                         std::string_view toolKind) {
  if (contains(entry.ids, toolID) || contains(entry.kinds, toolKind)) return true;
  return std::any_of(entry.idPrefixes.begin(), entry.idPrefixes.end(),
                     [&](const std::string& prefix) { return toolID.starts_with(prefix); });
}

std::optional<std::string> toolRendererTable::format(std::string_view toolID,
                                                     std::string_view toolKind,
                                                     std::string_view body) const {
  for (const toolRendererEntry& entry : entries_) {
    // Entries without a formatter are skipped here. They can still supply a fallback in print.
    if (!entry.format || !toolRendererMatches(entry, toolID, toolKind)) continue;
    if (auto text = entry.format(body)) return text;
  }
  return std::nullopt;
}

Status toolRendererTable::print(Console& console, std::string_view toolID,
                                std::string_view toolKind, std::string_view body) const {
  if (auto text = format(toolID, toolKind, body)) {
    console.out(*text + "\n");
    return okStatus();
  }
  // The fallback is consulted only once no formatter has recognised the body, and only the first
  // matching entry with a fallback runs; its Status, error or not, is the result.
  for (const toolRendererEntry& entry : entries_) {
    if (entry.unrecognised && toolRendererMatches(entry, toolID, toolKind)) {
      return entry.unrecognised(console, body);
    }
  }
  printPrettyJSON(console, body);
  return okStatus();
}

toolRendererEntry toolRendererForIDs(std::vector<std::string> ids, toolReplyFormat format) {
  toolRendererEntry entry;
  entry.ids = std::move(ids);
  entry.format = std::move(format);
  return entry;
}

toolRendererTable builtInToolRenderers() {
  toolRendererTable table;
  // Because this group is first and also matches the "provision" kind and the "provisioning."
  // prefix, it gets the first try even at "provisioning.jobs.list" and at any tool of kind
  // "provision".
  toolRendererEntry provisioning =
      toolRendererForIDs({"cloudflare.workers.deploy", "server.sandbox", "stripeprojects.service"},
                         formatProvisioningResponse);
  provisioning.idPrefixes = {"provisioning."};
  provisioning.kinds = {"provision"};
  table.add(std::move(provisioning));
  // Tried only after the provisioning group did not know the reply.
  table.add(toolRendererForIDs({"provisioning.jobs.list"}, formatProvisioningJobsResponse));
  table.add(toolRendererForIDs({"credits.balance"}, formatCreditBalanceResponse));
  table.add(toolRendererForIDs({"credits.ledger"}, formatCreditLedgerResponse));
  table.add(toolRendererForIDs({"credits.topup"}, formatCreditTopupResponse));
  table.add(toolRendererForIDs({"resources.get", "resources.list"}, formatResourcesResponse));
  return table;
}

Status printToolHumanResponse(Console& console, const toolRendererTable& renderers,
                              const toolCallResult& result) {
  return renderers.print(console, result.Tool.ID, result.Tool.Kind, result.Raw);
}

// The masks are left default-constructed here.
toolResultTables builtInToolResultTables() { return {builtInToolRenderers(), {}}; }

}  // namespace orvanta::cli
