#include "internal/cli/frame/account.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/support/console.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

std::string apiKeyText(const cliWhoAmIData& data) {
  std::string text = trimSpace(data.APIKeyPrefix);
  if (!data.APIKeyName.empty()) text = trimSpace(text + " (" + data.APIKeyName + ")");
  return text;
}

std::string ownerText(const cliWhoAmIData& data) {
  if (!data.OwnerProvider.empty() && !data.OwnerID.empty()) {
    return data.OwnerProvider + ":" + data.OwnerID;
  }
  return data.OwnerProvider.empty() ? data.OwnerID : data.OwnerProvider;
}

}  // namespace

bool readJson(const Json& value, cliWhoAmIData& data) {
  return ObjectReader(value)
      .text("auth_type", data.AuthType)
      .text("account_id", data.AccountID)
      .text("api_key_id", data.APIKeyID)
      .text("api_key_prefix", data.APIKeyPrefix)
      .text("api_key_name", data.APIKeyName)
      .text("owner_provider", data.OwnerProvider)
      .text("owner_id", data.OwnerID)
      .text("owner_email", data.OwnerEmail)
      .number("usage_credits", data.UsageCredits)
      .number("limit_credits", data.LimitCredits)
      .number("limit", data.Limit)
      .text("agent_id", data.AgentID)
      .text("agent_invocation_id", data.AgentInvocationID)
      .texts("allowed_capabilities", data.AllowedCapabilities)
      .ok();
}

std::optional<std::string> formatWhoAmI(std::string_view body) {
  cliWhoAmIData data;
  if (!decodeCLIData(body, data)) return std::nullopt;
  std::string b = "Orvanta account\n";
  writeField(b, "auth", data.AuthType);
  writeField(b, "account", data.AccountID);
  if (!data.APIKeyPrefix.empty() || !data.APIKeyName.empty()) {
    writeField(b, "api key", apiKeyText(data));
  }
  if (!data.OwnerProvider.empty() || !data.OwnerID.empty()) writeField(b, "owner", ownerText(data));
  writeField(b, "email", data.OwnerEmail);
  if (data.LimitCredits > 0 || data.UsageCredits > 0) {
    writeField(b, "usage", formatCredits(data.UsageCredits));
    writeField(b, "limit", formatCredits(data.LimitCredits));
  }
  writeField(b, "agent", data.AgentID);
  writeField(b, "invocation", data.AgentInvocationID);
  if (!data.AllowedCapabilities.empty()) {
    writeField(b, "capabilities", joinTexts(data.AllowedCapabilities, ", "));
  }
  return trimTrailingNewlines(b);
}

Status whoami(const Words& words) {
  auto body = request("GET", "/v1/auth/whoami");
  if (!body) return body.error();
  if (hasFlag(words, "--json")) {
    printJSON(*body);
    return okStatus();
  }
  if (auto text = formatWhoAmI(*body)) {
    printOut(*text + "\n");
  } else {
    printPrettyJSON(*body);
  }
  return okStatus();
}

}  // namespace orvanta::cli
