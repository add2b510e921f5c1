// The generic entry points for agents: `show <service-id>` prints a service
// card, and `call <id>` runs whatever the id names (a platform tool, an
// operation of the service catalog, or a service with one default
// operation) through the common tool-call path, so that calling an
// operation behaves exactly like calling a tool.
#pragma once

#include <string_view>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/servicecatalog/metadata.h"
#include "internal/support/error.h"
#include "internal/toolprotocol/protocol.h"

namespace orvanta::cli {

// No words: the help of "show"; otherwise servicesShow with all the words.
Status show(Context& ctx, Args args);
commandSpec showCommandSpec();

// No words: the help of "call"; otherwise the id (the first positional word)
// is resolved as a tool, a service card or an operation and called with
// all the other words as its flag words, masking and printing through the
// tables.
Status call(Context& ctx, Args args, const toolResultTables& tables);
commandSpec callCommandSpec();

// GET of one card; a reply that does not read, or a card without id, fails
// with "could not parse service card for %q".
Result<servicecatalog::ServiceCard> fetchServiceCard(Context& ctx, std::string_view serviceID,
                                                     std::string_view scope);

// The operation a call of the service runs: its only one, else the one
// that `diagnostics.default_operation` names whole or by its ending after a ".".
Result<servicecatalog::OperationRef> defaultOperationRef(const servicecatalog::ServiceCard& card);

// The one operation of exactly this id among the cards of the catalog
// search's hits.
Result<servicecatalog::OperationRef> fetchOperationRef(Context& ctx, std::string_view operationID,
                                                       std::string_view scope);

// The descriptor of kind "operation" that an operation is called as.
toolprotocol::ToolSpec toolSpecFromOperationRef(const servicecatalog::OperationRef& operation);

// Calls the operation as a tool with the flag words; answers the printing
// error when there is one, else the call's.
Status callOperationRef(Context& ctx, const toolResultTables& tables, Args flags,
                        const servicecatalog::OperationRef& operation);

}  // namespace orvanta::cli
