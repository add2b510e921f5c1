// The tool command: the machine-friendly entry to the platform's tool
// protocol. `tool list` and `tool show` read the catalog, `tool call` calls
// one tool, `tool events` reads the events or results of a job, an agent
// invocation or a media task, and `tool schema` exports the catalog as
// function-calling definitions.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/error.h"
#include "internal/support/json.h"
#include "internal/toolprotocol/protocol.h"

namespace orvanta::cli {

// `tool call` and `tool events` print results through the tables' renderers
// and calls mask through their masks.
Status tools(Context& ctx, Args args, const toolResultTables& tables);
commandSpec toolCommandSpec();

Status toolsList(Context& ctx, Args args);
Status toolsShow(Context& ctx, Args args);
Status toolsCall(Context& ctx, Args args, const toolResultTables& tables);
Status toolsEvents(Context& ctx, Args args, const toolRendererTable& renderers);
Status toolsSchema(Context& ctx, Args args);

// ---- the common call path of `tool call` and `call` ----

// Finds the descriptor to call (a lookup by id, or a descriptor at hand).
using toolSpecLoader = std::function<Result<toolprotocol::ToolSpec>()>;

struct toolCallReport {
  toolCallResult result;
  Status call;   // the input, upload, lookup or call error
  Status print;  // the error of printing the result
  // What a command answers: the printing error when there is one, else the call's.
  Status status() const { return print ? call : print; }
};

// Reads the input flags, uploads "--image-file" images, refuses local
// media paths, loads the descriptor, calls it and prints the outcome in the
// mode the flags choose (also after a failed call that got a reply).
toolCallReport callToolSpec(Context& ctx, const toolResultTables& tables,
                            const toolSpecLoader& load, Args flags);
toolCallReport callToolSpecByID(Context& ctx, const toolResultTables& tables,
                                std::string_view toolID, Args flags);

// The input object of "--input" or "--input-file" ({} when neither is given).
Result<JSON> inputObjectFromFlag(Args flags);
Status rejectLocalMediaURLs(const JSON& input);
bool shouldTreatAsLocalPath(std::string_view text);
// A decoded JSON value as a list of texts: null gives an empty list.
Result<std::vector<std::string>> stringSliceFromAny(const JSON& value);

// ---- catalog views ----

std::vector<toolprotocol::ToolSpec> filterTools(const std::vector<toolprotocol::ToolSpec>& tools,
                                                Args words);
bool toolMatchesQuery(std::string_view lowerQuery, const toolprotocol::ToolSpec& tool);
std::string formatToolList(const std::vector<toolprotocol::ToolSpec>& tools);
std::string formatToolDetail(const toolprotocol::ToolSpec& tool);
std::string toolAvailabilityStatus(const toolprotocol::ToolSpec& tool);
std::string toolAvailabilitySummary(const toolprotocol::ToolSpec& tool);

// The one-line envelope with data the caller writes itself, so records keep
// their declared member order (printToolDataEnvelope writes free-form data
// with sorted members).
Status printToolEnvelopeWith(Console& console, std::string_view toolID, std::string_view status,
                             const std::function<void(JSONWriter&)>& writeData,
                             const std::vector<toolprotocol::NextAction>& next, const JSON& meta);

// ---- schema export ----

std::vector<toolprotocol::ToolSpec> filterAllowedTools(std::vector<toolprotocol::ToolSpec> tools,
                                                       const std::vector<std::string>& allowed);
JSON openAIToolDefinitions(const std::vector<toolprotocol::ToolSpec>& tools, bool includeLocal);
JSON localOpenAIToolDefinitions();
std::vector<toolprotocol::ToolSpec> localTarvelToolSpecs();
toolprotocol::ToolSpec localTarvelToolSpec(std::string id, std::string name,
                                           std::string description, JSON exampleInput);

}  // namespace orvanta::cli
