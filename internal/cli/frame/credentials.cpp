/*
 * Picks the API key and base URL from the environment first. The configuration file is loaded only
 * when one of them is still empty, and it fills only the empty ones.
 */
#include "internal/cli/frame/credentials.h"

#include "internal/cli/frame/client.h"
#include "internal/support/text.h"

namespace orvanta::cli {

Credentials resolveCredentials(const Environment& env) {
  Credentials found;
  found.key = trimSpace(env.get("TARVEL_API_KEY"));
  if (found.key.empty()) found.key = trimSpace(env.get("API_KEY"));
  found.baseURL = trimTrailing(env.get("TARVEL_BASE_URL"), '/');
  if (found.key.empty() || found.baseURL.empty()) {
    if (auto config = loadCLIConfig(env)) {
      if (found.key.empty()) found.key = trimSpace(config->APIKey);
      if (found.baseURL.empty()) {
        found.baseURL = trimTrailing(config->APIBaseURL, '/');
        // Judged on the raw file value, so " /" counts as non-blank even though it becomes " ".
        found.blankFileBaseURL = trimSpace(config->APIBaseURL).empty();
      }
    }
  }
  if (found.baseURL.empty()) found.baseURL = defaultBaseURL();
  return found;
}

}  // namespace orvanta::cli
