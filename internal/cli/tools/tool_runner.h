// The engine of every tool call: loads the platform's tool catalog, finds a
// tool, turns a descriptor and an input into one platform request, makes a
// call result of the reply and, when asked, polls the tool's job, writing
// JSON event lines on stdout or progress lines on stderr as it goes.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_reply_masks.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"
#include "internal/toolprotocol/protocol.h"

namespace orvanta::cli {

// Which replies of a tool whose replies hold secrets (toolReplyMasks) the
// outputs of a call see as received.
enum class unmaskedReplies {
  none,       // every reply masked
  successes,  // successful replies, for a caller whose own renderer masks them
  all,        // error replies too: the user asked to reveal the secrets
};

struct toolCallOptions {
  std::optional<JSON> Input;  // the input object; absent counts as {}
  bool Confirm = false;       // "confirm": true in a capability request
  bool Wait = false;          // poll the job after the request
  Duration Timeout{0};        // the whole wait; <= 0 means 10 minutes
  Duration Interval{0};       // between polls; <= 0 means 2 seconds
  bool JSONEvents = false;    // event lines on stdout
  bool EmitProgress = false;  // progress lines on stderr
  unmaskedReplies Unmasked = unmaskedReplies::none;
};

struct toolCallResult {
  toolprotocol::ToolSpec Tool;
  std::string Raw;                             // body of the last successful request
  std::optional<JSON> Data;                    // dataFromAPIResponse of Raw
  std::string Status;                          // after waiting: trimmed and lower-cased
  std::vector<toolprotocol::NextAction> Next;  // the descriptor's output.next
  JSON Meta;                                   // {"execution_type": ...}
};

// A call answers a result and an error, and both may be present: after a
// failed wait the result still holds the last good reply.
struct toolCallOutcome {
  toolCallResult result;
  Status status;
};

// One record of GET /v1/capabilities.
struct cliCapability {
  std::string ID;                     // id
  std::string Name;                   // name
  std::string Kind;                   // kind
  std::string Provider;               // provider
  std::string Description;            // description
  std::string Endpoint;               // endpoint
  std::string Method;                 // method
  std::string Pricing;                // pricing
  std::optional<double> CostCredits;  // cost_credits
  JSON Input;                         // input (object): the example input
  std::vector<std::string> Tags;      // tags

  static constexpr auto jsonFields() {
    using R = cliCapability;
    return std::tuple{field("id", &R::ID),
                      field("name", &R::Name),
                      field("kind", &R::Kind),
                      field("provider", &R::Provider),
                      field("description", &R::Description),
                      field("endpoint", &R::Endpoint),
                      field("method", &R::Method),
                      field("pricing", &R::Pricing),
                      omitEmpty("cost_credits", &R::CostCredits),
                      omitEmpty("input", &R::Input),
                      omitEmpty("tags", &R::Tags)};
  }
};

// Where the catalog's descriptors go one at a time, in catalog order, so a
// caller that keeps only a view of them never holds them all. `restart`
// forgets what was taken so far: a reply found unrecognised after some of
// its descriptors went out is followed by those of the fallback.
struct catalogSink {
  std::function<void(toolprotocol::ToolSpec&&)> take;
  std::function<void()> restart;
};

// Requests go through the platform client of the context, waits run on its
// clock, event lines go to its stdout and progress lines to its stderr. A
// call masks the replies of the tools that `masks` names.
class toolRunner {
 public:
  explicit toolRunner(Context& ctx) : ctx_(&ctx) {}

  Result<std::vector<toolprotocol::ToolSpec>> catalog();
  // The catalog handed over descriptor by descriptor.
  Status catalogEach(const catalogSink& sink);
  Result<toolprotocol::ToolSpec> tool(std::string_view id);
  toolCallOutcome callByID(std::string_view id, const toolCallOptions& options,
                           const toolReplyMasks& masks);
  toolCallOutcome call(const toolprotocol::ToolSpec& tool, const toolCallOptions& options,
                       const toolReplyMasks& masks);
  toolCallOutcome wait(const toolprotocol::ToolSpec& tool, toolCallResult result,
                       const toolCallOptions& options, const toolReplyMasks& masks);

 private:
  // Every request of the runner passes here. The URL is the base URL
  // followed directly by the path, so a path taken from a descriptor or a
  // reply that does not begin with "/" (".evil.test/x", "@evil.test/x")
  // would carry the user's key to another host: it is refused unsent.
  Result<std::string> send(std::string_view method, std::string_view path,
                           const std::optional<std::string>& body);

  Context* ctx_;
};

// The error for a request path that does not begin with "/"; empty when the
// path is acceptable.
std::optional<Error> refuseRequestPath(std::string_view path);

struct toolRequest {
  std::string Method;
  std::string Path;
  std::optional<std::string> Body;  // absent: no body
};
Result<toolRequest> requestForTool(const JSON& input, bool confirm,
                                   const toolprotocol::ToolSpec& tool);

struct templatedPath {
  std::string Path;
  JSON Remaining;  // the input members that are not path parameters
};
Result<templatedPath> pathFromTemplate(std::string_view pathTemplate,
                                       const std::vector<std::string>& pathParams,
                                       const JSON& input);

// Query values by name, each name's values in the order added.
using queryValues = std::map<std::string, std::vector<std::string>>;
std::string addQueryValues(std::string_view path, const JSON& remaining);
void addQueryValue(queryValues& query, const std::string& name, const JSON& value);

toolCallResult toolResultFromRaw(std::string body, const toolprotocol::ToolSpec& tool);
std::optional<JSON> dataFromAPIResponse(std::string_view body);

Status printToolDataEnvelope(Console& console, std::string_view toolID, std::string_view status,
                             const std::optional<JSON>& data,
                             const std::vector<toolprotocol::NextAction>& next, const JSON& meta);

// Empty optional: the reply was not recognised.
std::optional<std::vector<toolprotocol::ToolSpec>> parseToolList(std::string_view body);
std::optional<toolprotocol::ToolSpec> parseToolDetail(std::string_view body);
std::optional<std::vector<cliCapability>> parseCapabilitiesList(std::string_view body);
// The same two lists handed over record by record; false: not recognised
// (and what was taken is to be forgotten).
bool eachTool(std::string_view body, const catalogSink& sink);
bool eachCapability(std::string_view body, const std::function<void(cliCapability&&)>& take,
                    const std::function<void()>& restart);

toolprotocol::ToolSpec toolSpecFromCapability(const cliCapability& capability);
toolprotocol::WaitSpec provisioningWaitSpec();
std::optional<toolprotocol::WaitSpec> fallbackMediaWaitSpec(std::string_view toolID);

// Dotted paths ("data.job.id", "data.0.task_id") into a JSON value; an
// absent value is passed as null.
const JSON* valueAtPath(const JSON& value, std::string_view path);  // nullptr: not found
std::string stringAtPath(const JSON& value, std::string_view path);
std::string firstStringAtPaths(const JSON& value, const std::vector<std::string>& paths);
bool hasValueAtPath(const JSON& value, std::string_view path);
bool hasValueAtAnyPath(const JSON& value, const std::vector<std::string>& paths);
bool isTerminalStatus(std::string_view status, const toolprotocol::WaitSpec& wait);
bool stringInSlice(std::string_view value, const std::vector<std::string>& items);

}  // namespace orvanta::cli
