/*
 * Implements `orvanta tool`, a command group whose verbs read the tool catalog, show one tool,
 * call a tool through callToolSpecByID, export schemas and read events. toolGroup builds the group
 * afresh on each use. The `call` and `events` handlers capture the caller's result tables by
 * reference, so the group must not outlive them. `tool events` maps an id to an endpoint by its
 * prefix. It then prints through the provisioning printer, through a renderer chosen by tool id,
 * or as a JSON envelope. printToolEnvelopeWith writes the one-line envelope that list and show
 * use.
 */
#include "internal/cli/tools/tool.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/tools/provision_output.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using toolprotocol::ToolSpec;

constexpr const char* showUsage = "usage: orvanta tool show <tool-id> [--json]";
constexpr const char* callUsage =
    "usage: orvanta tool call <tool-id> [--input '{...}' | --input-file path] [--image-file "
    "path] [--confirm] [--wait] [--timeout 10m] [--interval 2s] [--json] [--raw]";
constexpr const char* eventsUsage =
    "orvanta tool events <operation-id|job-id|invocation-id|media-task-id> [--json]";

// Writes each ToolSpec through writeJSON, keeping the catalog's order.
void writeToolList(JSONWriter& w, const std::vector<ToolSpec>& tools) {
  w.beginArray();
  for (const ToolSpec& tool : tools) writeJSON(w, tool);
  w.endArray();
}

// Where `tool events` reads an id, chosen by the id's beginning.
struct eventSource {
  // The request path for the id.
  std::string path;
  // The tool id reported in the envelope and used to pick the text renderer.
  std::string toolID;
  bool statusFromData;  // the envelope's status: the data's, else "ok"
};

// Prefixes are case-sensitive and are checked in order, and any other id is taken as an agent
// invocation. For example, "job_42" reads /v1/provisioning/jobs/job_42, while "inv_9" reads
// /v1/agent-invocations/inv_9/events. Ids starting with "video_" and "sora_" both read the same
// sora2-new task path.
eventSource eventSourceFor(const std::string& id) {
  if (id.starts_with("job_")) {
    return {"/v1/provisioning/jobs/" + id, "provisioning.jobs.get", true};
  }
  if (id.starts_with("image_")) return {"/v1/images/tasks/" + id, "image.task.detail", true};
  if (id.starts_with("video_") || id.starts_with("sora_")) {
    return {"/v1/videos/sora2-new/tasks/" + id, "video.sora2-new.detail", true};
  }
  return {"/v1/agent-invocations/" + id + "/events", "agents.invocation.events", false};
}

// A reply printed as the result of a tool that has only an id.
Status printAsToolResult(Console& console, const toolRendererTable& renderers,
                         std::string_view toolID, std::string body) {
  // A minimal descriptor with only the id and an "http" execution type set, so the body is
  // rendered as the output of the tool with that id.
  ToolSpec tool;
  tool.ID = std::string(toolID);
  tool.Execution.Type = "http";
  return printToolHumanResponse(console, renderers, toolResultFromRaw(std::move(body), tool));
}

Status printEventsText(Console& console, const toolRendererTable& renderers,
                       const eventSource& source, std::string body) {
  // Provisioning jobs skip the renderer table and use the provisioning printer in text mode.
  if (source.toolID == "provisioning.jobs.get") {
    printProvisioningResponse(console, body, false);
    return okStatus();
  }
  // Agent invocation events print as the agents family prints them: the
  // renderer of "agents.invocation.events" (the events table), else the
  // body re-indented.
  return printAsToolResult(console, renderers, source.toolID, std::move(body));
}

commandSpec listSpec() {
  commandSpec spec =
      makeCommandSpec({"tool", "list"}, "List tools in the server catalog.",
                      "orvanta tool list [--provider p] [--kind k] [--tag t] [--query q] [--json]");
  spec.ToolID = "tools.list";
  spec.Category = "tools";
  // A flag whose third member is empty carries no help text.
  spec.Flags = {{"--provider", "name", ""},
                {"--kind", "kind", ""},
                {"--tag", "tag", ""},
                {"--query", "text", ""},
                {"--json", "", ""}};
  return spec;
}

commandSpec showSpec() {
  commandSpec spec = makeCommandSpec({"tool", "show"}, "Show one tool spec.",
                                     "orvanta tool show <tool-id> [--json]");
  spec.ToolID = "tools.show";
  spec.Category = "tools";
  spec.Flags = {jsonFlag()};
  return spec;
}

commandSpec callSpec() {
  commandSpec spec = makeCommandSpec(
      {"tool", "call"}, "Call one tool with a JSON input object.",
      "orvanta tool call <tool-id> [--input '{...}' | --input-file input.json] [--image-file "
      "path] [--confirm] [--wait] [--timeout 10m] [--interval 2s] [--json] [--raw]");
  spec.ToolID = "tools.call";
  spec.Category = "tools";
  spec.Flags = {
      {"--input", "json", "Tool input object."},
      {"--input-file", "path", "Read input object from a JSON file."},
      {"--image-file", "path",
       "Upload a local image for image/image-to-image tools. Temporary URL expires in 5 minutes "
       "and is one-time."},
      {"--confirm", "", "Confirm costly or side-effecting calls."},
      {"--wait", "", "Poll async jobs until they finish."},
      {"--timeout", "duration", "Wait timeout."},
      {"--interval", "duration", "Polling interval."},
      jsonFlag(),
      {"--raw", "", "Print underlying API response."},
  };
  return spec;
}

commandSpec schemaSpec() {
  commandSpec spec = makeCommandSpec(
      {"tool", "schema"}, "Export tool schemas for OpenAI or Tarvel.",
      "orvanta tool schema [--format openai|tarvel] [--allowed id,id] [--include-local] [--json]");
  spec.ToolID = "tools.schema";
  spec.Category = "tools";
  return spec;
}

commandSpec eventsSpec() {
  commandSpec spec =
      makeCommandSpec({"tool", "events"}, "Read events or async media task results.", eventsUsage);
  spec.ToolID = "tools.events";
  spec.Category = "tools";
  spec.Flags = {jsonFlag()};
  return spec;
}

// The verbs that print results or call tools are given the tables.
commandGroup toolGroup(const toolResultTables& tables) {
  // `get` shares the show handler but has no spec, so it is left out of the command record. The
  // list, show and schema handlers need no tables and are passed directly.
  return {
      groupHeader({"tool"}, "Canonical machine-friendly Tarvel Tool Protocol entrypoint.",
                  "orvanta tool <list|show|call|schema|events>", "tools",
                  "Use this path for scripts, agents, tool schemas, and protocol-level calls.",
                  {"orvanta tool list",
                   R"(orvanta tool call web.search --input '{"q":"Orvanta"}' --json)"}),
      {
          {"list", toolsList, listSpec},
          {"show", toolsShow, showSpec},
          {"get", toolsShow, nullptr},  // the other word for show
          {"call", [&tables](Context& ctx, Args args) { return toolsCall(ctx, args, tables); },
           callSpec},
          {"schema", toolsSchema, schemaSpec},
          {"events",
           [&tables](Context& ctx, Args args) { return toolsEvents(ctx, args, tables.renderers); },
           eventsSpec},
      }};
}

}  // namespace

Status tools(Context& ctx, Args args, const toolResultTables& tables) {
  // The group and its lambdas live only for this dispatch, and tables outlives them.
  return dispatchGroup(ctx, toolGroup(tables), args);
}

// The record runs no handler, so empty tables stand in for the program's.
commandSpec toolCommandSpec() { return groupCommandSpec(toolGroup(toolResultTables{})); }

Status toolsList(Context& ctx, Args args) {
  // The whole catalog is fetched and then filtered locally by the words. A failed fetch returns
  // before anything is printed.
  ORV_ASSIGN_OR_RETURN(std::vector<ToolSpec> catalog, toolRunner(ctx).catalog());
  std::vector<ToolSpec> kept = filterTools(catalog, args);
  if (hasFlag(args, "--json")) {
    // The count is of the filtered tools, not of the whole catalog.
    JSON meta{{"count", kept.size()}};
    // An empty tool id is passed, so the envelope carries no tool_id.
    return printToolEnvelopeWith(
        ctx.console, "", "ok", [&](JSONWriter& w) { writeToolList(w, kept); }, {}, meta);
  }
  ctx.out(formatToolList(kept) + "\n");
  return okStatus();
}

Status toolsShow(Context& ctx, Args args) {
  if (args.empty()) return Error(showUsage);
  // The first word is always taken as the id, even when it is "--json".
  ORV_ASSIGN_OR_RETURN(ToolSpec tool, toolRunner(ctx).tool(args[0]));
  if (hasFlag(args.subspan(1), "--json")) {
    // The tool's own next actions become the envelope's next array.
    return printToolEnvelopeWith(
        ctx.console, tool.ID, "ok", [&](JSONWriter& w) { writeJSON(w, tool); }, tool.Output.Next,
        JSON());
  }
  ctx.out(formatToolDetail(tool) + "\n");
  return okStatus();
}

Status toolsCall(Context& ctx, Args args, const toolResultTables& tables) {
  if (args.empty()) return Error(callUsage);
  // The remaining words are flags. The command's status comes from the report, which weighs the
  // print error against the call error.
  return callToolSpecByID(ctx, tables, args[0], args.subspan(1)).status();
}

Status toolsEvents(Context& ctx, Args args, const toolRendererTable& renderers) {
  // The constant has no "usage: " prefix because eventsSpec also uses it as its usage line.
  if (args.empty()) return Error(std::string("usage: ") + eventsUsage);
  // Spaces around the id are trimmed before the prefix check.
  const eventSource source = eventSourceFor(trimSpace(args[0]));
  ORV_ASSIGN_OR_RETURN(std::string body, request(ctx, "GET", source.path));
  // Text mode passes the body on without parsing it.
  if (!hasFlag(args.subspan(1), "--json")) {
    return printEventsText(ctx.console, renderers, source, body);
  }
  std::optional<JSON> data = dataFromAPIResponse(body);
  std::string status = "ok";
  // For jobs and media tasks, the status is the data's "status" member, or empty when the body has
  // no data. Agent invocation events always report "ok".
  if (source.statusFromData) status = data ? stringAtPath(*data, "status") : "";
  return printToolDataEnvelope(ctx.console, source.toolID, status, data, {}, JSON());
}

Status printToolEnvelopeWith(Console& console, std::string_view toolID, std::string_view status,
                             const std::function<void(JSONWriter&)>& writeData,
                             const std::vector<toolprotocol::NextAction>& next, const JSON& meta) {
  JSONWriter w;
  // "ok" is always true here. An empty tool id or status is left out.
  w.beginObject()
      .member("ok", true)
      .memberOmitEmpty("tool_id", toolID)
      .memberOmitEmpty("status", status);
  w.key("data");
  // The callback must write exactly one JSON value for the "data" key.
  writeData(w);
  // The "next" member is written only when there are actions.
  if (!next.empty()) {
    w.key("next").beginArray();
    for (const toolprotocol::NextAction& action : next) writeJSON(w, action);
    w.endArray();
  }
  w.memberOmitEmpty("meta", meta).endObject();
  // If finish fails, its error is returned and nothing is printed.
  ORV_ASSIGN_OR_RETURN(std::string line, w.finish());
  // Each envelope is a single line ending in a newline.
  console.outBytes(line + "\n");
  return okStatus();
}

}  // namespace orvanta::cli
