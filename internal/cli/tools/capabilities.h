// The capabilities command: a compatibility view of the tools executed as
// capabilities, in the old capability record form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status capabilities(Context& ctx, Args args);
commandSpec capabilitiesCommandSpec();

// Takes its tool by value so that a caller done with it can move it in
// instead of copying its example input.
cliCapability capabilityFromTool(toolprotocol::ToolSpec tool);
// Whether a catalog tool is executed as a capability (type "capability" or empty).
bool executedAsCapability(const toolprotocol::ToolSpec& tool);

void printCapabilitiesListResponse(Console& console, std::string_view body, Args filterWords);
void printCapabilityDetailResponse(Console& console, std::string_view body, bool json);
std::optional<cliCapability> parseCapabilityDetail(std::string_view body);

// The filters of --provider, --kind, --tag and --query (or -q), tested one
// record at a time.
class capabilityFilter {
 public:
  explicit capabilityFilter(Args filterWords);
  bool passes(const cliCapability& record) const;

 private:
  std::string provider_, kind_, tag_, query_;  // trimmed and lower-cased
};

// The records that pass the filters; taken by value so that a caller done
// with them moves them in.
std::vector<cliCapability> filterCapabilities(std::vector<cliCapability> records, Args filterWords);
bool capabilityMatchesQuery(std::string_view lowerQuery, const cliCapability& record);
bool capabilityHasTag(const cliCapability& record, std::string_view lowerTag);

// The list text, built one record at a time so that a long catalog is
// never held as records: kinds in the order they first occur. The rows of
// a kind are kept in pieces of bounded size, which grow without copying.
class capabilityListText {
 public:
  void add(const cliCapability& record);
  std::string text() const;
  // The text and a newline, written piece by piece.
  void print(Console& console) const;

 private:
  struct kindRows {
    std::string kind;
    std::vector<std::string> pieces;
  };
  template <class Emit>
  void eachPiece(Emit&& emit) const;

  std::vector<kindRows> kinds_;
};

std::string formatCapabilitiesList(const std::vector<cliCapability>& records);
std::string formatCapabilityDetail(const cliCapability& record);

}  // namespace orvanta::cli
