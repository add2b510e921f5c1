// `tool schema`: the catalog as function-calling definitions ("openai": one
// function through which an agent calls any allowed capability by id) or as
// the platform's own descriptors ("tarvel"), optionally with the four local
// tools of the agent workspace.
#include <algorithm>

#include "internal/cli/tools/tool.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using toolprotocol::ToolSpec;

// The single function's description; the --json test compares the whole envelope text byte for
// byte, so editing this string changes that expected output.
constexpr const char* capabilityFunctionDescription =
    "Call an allowed Kelbrin capability. Use this for image, video, web, finance, agents, "
    "provisioning, and other platform abilities.";
// These descriptions are shared by the function definitions and the local descriptors below, so
// both formats describe the shell, read_file and write_file tools in the same words.
constexpr const char* shellDescription = "Run a shell command inside the agent workspace.";
constexpr const char* readFileDescription = "Read a UTF-8 file from the agent workspace.";
constexpr const char* writeFileDescription = "Write a UTF-8 file in the agent workspace.";

// Each string parameter is a bare {"type":"string"} with no length, pattern or enum of its own.
JSON stringProperty() { return JSON{{"type", "string"}}; }

// Builds {"type":"function","function":{name, description, parameters}}, where parameters is an
// object schema holding the given properties and the list of required property names.
JSON functionDefinition(std::string_view name, std::string_view description, JSON properties,
                        std::vector<std::string> required) {
  JSON parameters{
      {"type", "object"}, {"required", required}, {"properties", std::move(properties)}};
  return JSON{
      {"type", "function"},
      {"function", {{"name", name}, {"description", description}, {"parameters", parameters}}}};
}

// An empty execution type counts as a capability. The comparison is exact and case-sensitive, so a
// type of "Capability" does not qualify and its ID stays out of the enum.
bool runsAsCapability(const ToolSpec& tool) {
  return tool.Execution.Type == "capability" || tool.Execution.Type.empty();
}

// Unlike the function-calling path, no tool is dropped by execution type here: every descriptor is
// written in catalog order with duplicates kept, and the local descriptors follow the catalog
// ones.
void writeTarvelSpecs(JSONWriter& w, const std::vector<ToolSpec>& tools, bool includeLocal) {
  w.beginArray();
  for (const ToolSpec& tool : tools) writeJSON(w, tool);
  if (includeLocal) {
    for (const ToolSpec& tool : localTarvelToolSpecs()) writeJSON(w, tool);
  }
  w.endArray();
}

}  // namespace

// The format is trimmed and lower-cased, so "OpenAI" and "TARVEL" are accepted, while "open ai"
// fails because only the ends are trimmed. An empty value falls back to "openai". Validation runs
// before the catalog is read, so a bad format makes no request.
Status toolsSchema(Context& ctx, Args args) {
  std::string format = toLowerAscii(trimSpace(flagValue(args, "--format")));
  if (format.empty()) format = "openai";
  if (format != "openai" && format != "tarvel") return Error("--format must be openai or tarvel");
  // A catalog error returns here, before anything is written to the console.
  ORV_ASSIGN_OR_RETURN(std::vector<ToolSpec> catalog, toolRunner(ctx).catalog());
  // Filtering happens once, before either format is built, so --allowed narrows both. Local tools
  // are added later and are never removed by --allowed.
  std::vector<ToolSpec> tools =
      filterAllowedTools(std::move(catalog), splitList(flagValue(args, "--allowed")));
  bool includeLocal = hasFlag(args, "--include-local");

  // "tarvel" writes its descriptors as records, in their declared member order.
  JSON definitions = format == "openai" ? openAIToolDefinitions(tools, includeLocal) : JSON();
  // One writer callback serves both the envelope path and the plain path, so --json and plain
  // output carry the same data.
  auto writeData = [&](JSONWriter& w) {
    if (format == "openai") {
      w.value(definitions);
    } else {
      writeTarvelSpecs(w, tools, includeLocal);
    }
  };
  // The data goes into an envelope whose meta records the chosen format. The tests show that an
  // empty tool id leaves tool_id out of the envelope and that the envelope is written on one line.
  if (hasFlag(args, "--json")) {
    return printToolEnvelopeWith(ctx.console, "", "ok", writeData, {}, JSON{{"format", format}});
  }
  // Plain output is indented. If finish fails, that error is returned and nothing is printed.
  JSONWriter w(JSONWriter::Style::indented);
  writeData(w);
  ORV_ASSIGN_OR_RETURN(std::string text, w.finish());
  ctx.out(text + "\n");
  return okStatus();
}

// An empty allow-list keeps every tool. Otherwise tools keep their catalog order and duplicates,
// not the allow-list's order. Matching goes through stringInSlice, which the tests show trims and
// folds case, including non-ASCII letters. Example: IDs a, B, c with {"c"," b "} give B, c.
std::vector<ToolSpec> filterAllowedTools(std::vector<ToolSpec> tools,
                                         const std::vector<std::string>& allowed) {
  if (allowed.empty()) return tools;
  std::erase_if(tools, [&](const ToolSpec& tool) { return !stringInSlice(tool.ID, allowed); });
  return tools;
}

// Produces exactly one capability function, plus the local ones if asked. Its capability_id enum
// lists the ID of each tool that runs as a capability, in catalog order and without deduplication.
// Example: tools web.search, misc.http (http), web.search give the enum
// ["web.search","web.search"].
JSON openAIToolDefinitions(const std::vector<ToolSpec>& tools, bool includeLocal) {
  JSON ids = JSON::array();
  for (const ToolSpec& tool : tools) {
    if (runsAsCapability(tool)) ids.push_back(tool.ID);
  }
  JSON capabilityID = stringProperty();
  // With no capability tools the enum is left out rather than set to an empty array, so
  // capability_id accepts any string; an empty enum would allow no value at all.
  if (!ids.empty()) capabilityID["enum"] = std::move(ids);
  // "input" is an open object; no per-tool input schema is merged in here.
  JSON properties{{"capability_id", std::move(capabilityID)}, {"input", {{"type", "object"}}}};
  JSON definitions = JSON::array();
  definitions.push_back(functionDefinition("kelbrin_capability", capabilityFunctionDescription,
                                           std::move(properties), {"capability_id", "input"}));
  // The local definitions go after the capability function, so it is always element 0, which the
  // empty-catalog test relies on.
  if (includeLocal) {
    for (JSON& local : localOpenAIToolDefinitions()) definitions.push_back(std::move(local));
  }
  return definitions;
}

// Four definitions, and memory's description here is longer than the one in its local descriptor.
JSON localOpenAIToolDefinitions() {
  JSON definitions = JSON::array();
  // Only "command" is required; "timeout_seconds" is optional.
  definitions.push_back(functionDefinition(
      "shell", shellDescription,
      {{"command", stringProperty()}, {"timeout_seconds", {{"type", "integer"}}}}, {"command"}));
  definitions.push_back(
      functionDefinition("read_file", readFileDescription, {{"path", stringProperty()}}, {"path"}));
  definitions.push_back(functionDefinition(
      "write_file", writeFileDescription,
      {{"path", stringProperty()}, {"content", stringProperty()}}, {"path", "content"}));
  definitions.push_back(functionDefinition(
      "memory",
      "Save a durable shared memory for this agent. Public agent memories are shared across "
      "callers.",
      {{"content", stringProperty()}}, {"content"}));
  return definitions;
}

// The IDs carry a "local." prefix while the names match the function-calling names. Each example
// input is also the source of that tool's inferred input schema.
std::vector<ToolSpec> localTarvelToolSpecs() {
  return {
      localTarvelToolSpec("local.shell", "shell", shellDescription,
                          JSON{{"command", "pwd"}, {"timeout_seconds", 120}}),
      localTarvelToolSpec("local.read_file", "read_file", readFileDescription,
                          JSON{{"path", "README.md"}}),
      localTarvelToolSpec("local.write_file", "write_file", writeFileDescription,
                          JSON{{"path", "output.txt"}, {"content", "hello"}}),
      localTarvelToolSpec("local.memory", "memory", "Save a durable shared memory for this agent.",
                          JSON{{"content", "Prefer primary sources."}}),
  };
}

// Every local descriptor gets the same kind, provider, tags and execution type "local", so the
// capability enum never picks one up.
ToolSpec localTarvelToolSpec(std::string id, std::string name, std::string description,
                             JSON exampleInput) {
  ToolSpec tool;
  tool.ID = std::move(id);
  tool.Name = std::move(name);
  tool.Kind = "local";
  tool.Provider = "agent-runtime";
  tool.Description = std::move(description);
  tool.Tags = {"local", "agent"};
  tool.Execution.Type = "local";
  // The schema is inferred before exampleInput is moved into InputExample; reversing these two
  // lines would infer from a moved-from value. The shell test shows the result: the string keeps
  // "pwd" as its example, the integer 120 becomes a type without an example, and
  // additionalProperties is true.
  tool.InputSchema = toolprotocol::JSONSchemaFromExample(
      exampleInput, toolprotocol::ExampleNumbers::builtByProgram);
  tool.InputExample = std::move(exampleInput);
  return tool;
}

}  // namespace orvanta::cli
