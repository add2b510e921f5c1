// Reading the platform's replies: call results, catalogs, capability lists,
// and the one-line result envelope.
#include "internal/cli/frame/output.h"
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/json_record_scan.h"
#include "internal/support/text.h"

namespace orvanta::cli {

// A body that is not JSON is the data as one text; a null one is no data.
std::optional<JSON> dataFromAPIResponse(std::string_view body) {
  auto data = decodeData<JSON>(body, missingData::wholeBody);
  if (!data) return JSON(std::string(body));
  if (data->is_null()) return std::nullopt;
  return std::move(*data);
}

toolCallResult toolResultFromRaw(std::string body, const toolprotocol::ToolSpec& tool) {
  toolCallResult result;
  result.Data = dataFromAPIResponse(body);
  static const JSON none;
  const JSON& data = result.Data ? *result.Data : none;
  for (const char* path : {"status", "job.status", "data.status", "data.job.status"}) {
    result.Status = stringAtPath(data, path);
    if (!result.Status.empty()) break;
  }
  result.Tool = tool;
  result.Raw = std::move(body);
  result.Next = tool.Output.Next;
  result.Meta = JSON{{"execution_type", tool.Execution.Type}};
  return result;
}

Status printToolDataEnvelope(Console& console, std::string_view toolID, std::string_view status,
                             const std::optional<JSON>& data,
                             const std::vector<toolprotocol::NextAction>& next, const JSON& meta) {
  toolprotocol::ToolEnvelope envelope;
  envelope.OK = true;
  envelope.ToolID = std::string(toolID);
  envelope.Status = std::string(status);
  if (data) envelope.Data = copyJSON(*data);
  envelope.Next = next;
  envelope.Meta = copyJSON(meta);
  auto line = encodeJSON(envelope);
  if (!line) return line.error();
  console.outBytes(*line + "\n");
  return okStatus();
}

// The lists are read straight from the reply into the records (a catalog
// holds thousands of descriptors); the `data` member is found as records
// find their members.
bool eachTool(std::string_view body, const catalogSink& sink) {
  return readMemberList<toolprotocol::ToolSpec>(body, "data", sink.take, sink.restart);
}

std::optional<std::vector<toolprotocol::ToolSpec>> parseToolList(std::string_view body) {
  std::vector<toolprotocol::ToolSpec> tools;
  catalogSink sink{[&](toolprotocol::ToolSpec&& tool) { tools.push_back(std::move(tool)); },
                   [&] { tools.clear(); }};
  if (!eachTool(body, sink)) return std::nullopt;
  return tools;
}

std::optional<toolprotocol::ToolSpec> parseToolDetail(std::string_view body) {
  auto tool = readMemberRecord<toolprotocol::ToolSpec>(body, "data");
  if (!tool || tool->ID.empty()) return std::nullopt;
  return tool;
}

bool eachCapability(std::string_view body, const std::function<void(cliCapability&&)>& take,
                    const std::function<void()>& restart) {
  return readMemberList<cliCapability>(body, "data", take, restart);
}

std::optional<std::vector<cliCapability>> parseCapabilitiesList(std::string_view body) {
  std::vector<cliCapability> records;
  auto keep = [&](cliCapability&& record) { records.push_back(std::move(record)); };
  if (!eachCapability(body, keep, [&] { records.clear(); })) return std::nullopt;
  return records;
}

}  // namespace orvanta::cli
