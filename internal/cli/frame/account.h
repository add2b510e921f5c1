// The account behind the current API key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

struct cliWhoAmIData {
  std::string AuthType;                          // auth_type
  std::string AccountID;                         // account_id
  std::string APIKeyID;                          // api_key_id (never shown)
  std::string APIKeyPrefix;                      // api_key_prefix
  std::string APIKeyName;                        // api_key_name
  std::string OwnerProvider;                     // owner_provider
  std::string OwnerID;                           // owner_id
  std::string OwnerEmail;                        // owner_email
  double UsageCredits = 0;                       // usage_credits
  double LimitCredits = 0;                       // limit_credits
  double Limit = 0;                              // limit (never shown)
  std::string AgentID;                           // agent_id
  std::string AgentInvocationID;                 // agent_invocation_id
  std::vector<std::string> AllowedCapabilities;  // allowed_capabilities
};
bool readJson(const Json& value, cliWhoAmIData& data);

Status whoami(const Words& words);

// The account text of a whoami reply; empty when the reply has no such data.
std::optional<std::string> formatWhoAmI(std::string_view body);

}  // namespace orvanta::cli
