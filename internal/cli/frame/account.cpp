/*
 * Implements the whoami command. It fetches the account behind the current key and prints either
 * the raw reply, with --json, or indented rows built by formatWhoAmI. When the reply's data cannot
 * be decoded, formatWhoAmI returns nullopt and printRendered shows the reply another way, which
 * the tests show as reindented JSON.
 */
#include "internal/cli/frame/account.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

std::string apiKeyText(const cliWhoAmIData& data) {
  std::string text = trimSpace(data.APIKeyPrefix);
  // The name is appended even when the prefix is empty, and the trim then drops the leading space,
  // so a name alone shows as "(ci)".
  if (!data.APIKeyName.empty()) text = trimSpace(text + " (" + data.APIKeyName + ")");
  return text;
}

std::string ownerText(const cliWhoAmIData& data) {
  if (!data.OwnerProvider.empty() && !data.OwnerID.empty()) {
    return data.OwnerProvider + ":" + data.OwnerID;
  }
  // When only one part is present it stands alone, so an owner_id of "u_7" alone shows "u_7".
  return data.OwnerProvider.empty() ? data.OwnerID : data.OwnerProvider;
}

}  // namespace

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
  // Usage and limit appear together. A positive usage shows even a zero limit, and when both are
  // zero neither appears.
  if (data.LimitCredits > 0 || data.UsageCredits > 0) {
    writeField(b, "usage", formatCredits(data.UsageCredits));
    writeField(b, "limit", formatCredits(data.LimitCredits));
  }
  writeField(b, "agent", data.AgentID);
  writeField(b, "invocation", data.AgentInvocationID);
  if (!data.AllowedCapabilities.empty()) {
    writeField(b, "capabilities", joinTexts(data.AllowedCapabilities, ", "));
  }
  // Each row ends with a newline, so the final newline is trimmed. The printed output in the tests
  // then ends with exactly one.
  return trimTrailingNewlines(b);
}

Status whoami(Context& ctx, Args args) {
  ORV_ASSIGN_OR_RETURN(std::string body, request(ctx, "GET", "/v1/auth/whoami"));
  printRendered(ctx.console, body, hasFlag(args, "--json"), formatWhoAmI);
  return okStatus();
}

commandSpec whoamiCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"whoami"}, "Show the current Orvanta account for this CLI session.");
  spec.Usage = "tarvel whoami [--json]";
  spec.Category = "account";
  spec.Flags = {jsonFlag()};
  spec.Examples = {"tarvel whoami"};
  return spec;
}

}  // namespace orvanta::cli
