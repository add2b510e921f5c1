// Reading the platform's replies: call results, catalogs, capability lists,
// and the one-line result envelope.
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// The `data` member of an envelope reply, matched as records match member
// names (regardless of letter case, the last non-null one winning), without
// copying it out of the parsed reply; nullptr when there is none.
Json* envelopeDataMember(Json& reply) {
  if (!reply.is_object()) return nullptr;
  Json* data = nullptr;
  for (auto it = reply.begin(); it != reply.end(); ++it) {
    if (!it.value().is_null() && equalFoldAscii(it.key(), "data")) data = &it.value();
  }
  return data;
}

// Reads every element of a list into a record and releases the element
// once read, so the records reuse the reply's memory instead of touching
// fresh pages (a catalog of thousands of tools is read this way).
template <class R>
std::optional<std::vector<R>> takeRecordList(Json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<R> records(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_null() && !readJson(list[i], records[i])) return std::nullopt;
    list[i] = Json();
  }
  return records;
}

}  // namespace

std::optional<Json> dataFromAPIResponse(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed) return Json(std::string(body));
  if (parsed->is_object()) {
    auto data = parsed->find("data");
    if (data != parsed->end()) {
      if (data->is_null()) return std::nullopt;
      return std::move(*data);
    }
  }
  if (parsed->is_null()) return std::nullopt;
  return std::move(*parsed);
}

toolCallResult toolResultFromRaw(std::string body, const toolprotocol::ToolSpec& tool) {
  toolCallResult result;
  result.Data = dataFromAPIResponse(body);
  static const Json none;
  const Json& data = result.Data ? *result.Data : none;
  for (const char* path : {"status", "job.status", "data.status", "data.job.status"}) {
    result.Status = stringAtPath(data, path);
    if (!result.Status.empty()) break;
  }
  result.Tool = tool;
  result.Raw = std::move(body);
  result.Next = tool.Output.Next;
  result.Meta = Json{{"execution_type", tool.Execution.Type}};
  return result;
}

Status printToolDataEnvelope(Console& console, std::string_view toolID, std::string_view status,
                             const std::optional<Json>& data,
                             const std::vector<toolprotocol::NextAction>& next, const Json& meta) {
  toolprotocol::ToolEnvelope envelope;
  envelope.OK = true;
  envelope.ToolID = std::string(toolID);
  envelope.Status = std::string(status);
  if (data) envelope.Data = copyJson(*data);
  envelope.Next = next;
  envelope.Meta = copyJson(meta);
  auto line = encodeJson(envelope);
  if (!line) return line.error();
  console.out(*line + "\n");
  return okStatus();
}

std::optional<std::vector<toolprotocol::ToolSpec>> parseToolList(std::string_view body) {
  auto reply = parseJson(body);
  Json* data = reply ? envelopeDataMember(*reply) : nullptr;
  if (data == nullptr) return std::nullopt;
  return takeRecordList<toolprotocol::ToolSpec>(*data);
}

std::optional<toolprotocol::ToolSpec> parseToolDetail(std::string_view body) {
  auto reply = parseJson(body);
  Json* data = reply ? envelopeDataMember(*reply) : nullptr;
  toolprotocol::ToolSpec tool;
  if (data == nullptr || !readJson(*data, tool) || tool.ID.empty()) return std::nullopt;
  return tool;
}

std::optional<std::vector<cliCapability>> parseCapabilitiesList(std::string_view body) {
  auto reply = parseJson(body);
  Json* data = reply ? envelopeDataMember(*reply) : nullptr;
  if (data == nullptr) return std::nullopt;
  return takeRecordList<cliCapability>(*data);
}

}  // namespace orvanta::cli
