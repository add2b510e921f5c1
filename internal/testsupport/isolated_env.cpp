/*
 * Builds a client environment in a temporary directory: HOME and XDG_CONFIG_HOME point inside it,
 * the client's own settings and the proxy exemptions are removed, and every proxy variable points
 * to one loopback address.
 */
#include "internal/testsupport/isolated_env.h"

#include <filesystem>
#include <fstream>

namespace orvanta::testing {

IsolatedClientEnv::IsolatedClientEnv() : home_(dir_ / "home") {
  std::filesystem::create_directories(home_);
  env_.set("HOME", home_);
  env_.set("XDG_CONFIG_HOME", dir_ / "config");
  // With NO_PROXY and no_proxy unset, no host is exempted from the proxy settings below.
  for (const char* name :
       {"TARVEL_API_KEY", "API_KEY", "TARVEL_BASE_URL", "TARVEL_PLATFORM_URL",
        "TARVEL_REQUEST_TIMEOUT", "TARVEL_IDEMPOTENCY_KEY", "NO_PROXY", "no_proxy"}) {
    env_.unset(name);
  }
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    env_.set(name, "http://127.0.0.1:9");
  }
}

void IsolatedClientEnv::writeConfig(const std::string& text) const {
  std::filesystem::create_directories(configDir());
  std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << text;
}

}  // namespace orvanta::testing
