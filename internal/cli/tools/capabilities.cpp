#include "internal/cli/tools/capabilities.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/support/console.h"

namespace orvanta::cli {
namespace {

Words wordsAfter(const Words& words, std::size_t count) {
  if (words.size() <= count) return {};
  return Words(words.begin() + static_cast<std::ptrdiff_t>(count), words.end());
}

// The tool catalog's capability view, or the old list endpoint when the
// catalog cannot be read or the raw reply is wanted.
Status listCapabilities(const Words& filterWords, bool json) {
  if (!json) {
    toolRunner runner;
    if (auto tools = runner.catalog()) {
      auto records = filterCapabilities(capabilitiesFromTools(std::move(*tools)), filterWords);
      printOut(formatCapabilitiesList(records) + "\n");
      return okStatus();
    }
  }
  auto body = request("GET", "/v1/capabilities");
  if (!body) return body.error();
  printCapabilitiesListResponse(*body, filterWords);
  return okStatus();
}

Status showCapability(const std::string& id, bool json) {
  if (!json) {
    toolRunner runner;
    if (auto tool = runner.tool(id)) {
      printOut(formatCapabilityDetail(capabilityFromTool(std::move(*tool))) + "\n");
      return okStatus();
    }
  }
  auto body = request("GET", "/v1/capabilities/" + id);
  if (!body) return body.error();
  printCapabilityDetailResponse(*body, json);
  return okStatus();
}

}  // namespace

Status capabilities(const Words& words) {
  if (words.empty()) return printCommandHelp({"capabilities"}, false);
  const std::string& sub = words[0];
  if (sub == "list") {
    Words filterWords = wordsAfter(words, 1);
    return listCapabilities(filterWords, hasFlag(filterWords, "--json"));
  }
  if (sub == "search") {
    if (words.size() < 2) return Error("usage: orvanta capabilities search <query> [--json]");
    Words later = wordsAfter(words, 2);
    Words filterWords = {"--query", words[1]};
    filterWords.insert(filterWords.end(), later.begin(), later.end());
    return listCapabilities(filterWords, hasFlag(later, "--json"));
  }
  if (sub == "show" || sub == "get") {
    if (words.size() < 2) {
      return Error("usage: orvanta capabilities show <capability-id> [--json]");
    }
    return showCapability(words[1], hasFlag(wordsAfter(words, 2), "--json"));
  }
  return Error("usage: orvanta capabilities [list|show|search] [--json]");
}

cliCapability capabilityFromTool(toolprotocol::ToolSpec tool) {
  cliCapability c;
  c.ID = std::move(tool.ID);
  c.Name = std::move(tool.Name);
  c.Kind = std::move(tool.Kind);
  c.Provider = std::move(tool.Provider);
  c.Description = std::move(tool.Description);
  c.Endpoint = std::move(tool.Execution.Path);
  c.Method = std::move(tool.Execution.Method);
  c.Pricing = std::move(tool.Pricing);
  c.CostCredits = tool.CostCredits;
  c.Input = std::move(tool.InputExample);
  c.Tags = std::move(tool.Tags);
  return c;
}

std::vector<cliCapability> capabilitiesFromTools(std::vector<toolprotocol::ToolSpec> tools) {
  std::vector<cliCapability> records;
  for (auto& tool : tools) {
    const std::string& type = tool.Execution.Type;
    if (type == "capability" || type.empty())
      records.push_back(capabilityFromTool(std::move(tool)));
  }
  return records;
}

void printCapabilitiesListResponse(std::string_view body, const Words& filterWords) {
  if (hasFlag(filterWords, "--json")) return printJSON(body);
  if (auto records = parseCapabilitiesList(body)) {
    printOut(formatCapabilitiesList(filterCapabilities(*records, filterWords)) + "\n");
    return;
  }
  printPrettyJSON(body);
}

std::optional<cliCapability> parseCapabilityDetail(std::string_view body) {
  auto parsed = parseJson(body);
  if (!parsed) return std::nullopt;
  std::optional<Json> data;
  if (!ObjectReader(*parsed).any("data", data).ok() || !data) return std::nullopt;
  cliCapability record;
  if (!readJson(*data, record) || record.ID.empty()) return std::nullopt;
  return record;
}

void printCapabilityDetailResponse(std::string_view body, bool json) {
  if (json) return printJSON(body);
  if (auto record = parseCapabilityDetail(body)) {
    printOut(formatCapabilityDetail(*record) + "\n");
    return;
  }
  printPrettyJSON(body);
}

}  // namespace orvanta::cli
