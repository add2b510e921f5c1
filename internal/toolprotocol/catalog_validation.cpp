/*
 * Holds the fixed list of category ids in a function-local static and answers membership by a
 * linear, exact string comparison.
 */
#include "internal/toolprotocol/catalog_validation.h"

#include <algorithm>

namespace orvanta::toolprotocol {

const std::vector<std::string>& validCategories() {
  // Built once on first call; being static, it keeps returned references valid for the program's
  // life.
  static const std::vector<std::string> categories = {
      "ai-model-services",     "web-knowledge-services",  "media-generation-services",
      "data-finance-services", "agent-services",          "worker-local-runtime",
      "app-project-backends",  "deployment-provisioning", "payments-x402-market",
      "identity-auth-handoff", "billing-credits-account", "discovery-tool-protocol",
  };
  return categories;
}

bool ValidCategory(std::string_view category) {
  const auto& categories = validCategories();
  return std::find(categories.begin(), categories.end(), category) != categories.end();
}

}  // namespace orvanta::toolprotocol
