// The account behind the current API key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

// Filled by decodeCLIData from the reply's data member. A member of the wrong type, such as a
// string usage_credits, fails the whole decode, while unlisted members such as "capabilities" are
// ignored.
struct cliWhoAmIData {
  std::string AuthType;                          // auth_type
  std::string AccountID;                         // account_id
  std::string APIKeyID;                          // api_key_id (never shown)
  std::string APIKeyPrefix;                      // api_key_prefix
  std::string APIKeyName;                        // api_key_name
  std::string OwnerProvider;                     // owner_provider
  std::string OwnerID;                           // owner_id
  std::string OwnerEmail;                        // owner_email
  // The credits are doubles, so fractional usage such as 12.5 is kept and shown as "12.5 credits".
  double UsageCredits = 0;                       // usage_credits
  double LimitCredits = 0;                       // limit_credits
  double Limit = 0;                              // limit (never shown)
  std::string AgentID;                           // agent_id
  std::string AgentInvocationID;                 // agent_invocation_id
  // An empty list produces no capabilities row.
  std::vector<std::string> AllowedCapabilities;  // allowed_capabilities

  static constexpr auto jsonFields() {
    using R = cliWhoAmIData;
    // APIKeyID and Limit are listed, so they are decoded along with the other members even though
    // formatWhoAmI never reads them.
    return std::tuple{field("auth_type", &R::AuthType),
                      field("account_id", &R::AccountID),
                      field("api_key_id", &R::APIKeyID),
                      field("api_key_prefix", &R::APIKeyPrefix),
                      field("api_key_name", &R::APIKeyName),
                      field("owner_provider", &R::OwnerProvider),
                      field("owner_id", &R::OwnerID),
                      field("owner_email", &R::OwnerEmail),
                      field("usage_credits", &R::UsageCredits),
                      field("limit_credits", &R::LimitCredits),
                      field("limit", &R::Limit),
                      field("agent_id", &R::AgentID),
                      field("agent_invocation_id", &R::AgentInvocationID),
                      field("allowed_capabilities", &R::AllowedCapabilities)};
  }
};

Status whoami(Context& ctx, Args args);
commandSpec whoamiCommandSpec();

// The account text of a whoami reply; empty when the reply has no such data.
std::optional<std::string> formatWhoAmI(std::string_view body);

}  // namespace orvanta::cli
