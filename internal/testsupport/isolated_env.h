// In-process isolation for code that reads the client's environment: a
// temporary HOME and XDG_CONFIG_HOME, none of the outer TARVEL_* or API_KEY
// settings, and every proxy variable pointing at a closed local port so that
// no request can leave the machine (loopback requests skip proxies).
#pragma once

#include <string>

#include "internal/testsupport/scoped_env.h"

namespace orvanta::testing {

class IsolatedClientEnv {
 public:
  IsolatedClientEnv();

  ScopedEnv& env() { return env_; }
  const std::string& home() const { return home_; }
  std::string configDir() const { return dir_ / "config/tarvel"; }  // under XDG_CONFIG_HOME
  std::string configFile() const { return configDir() + "/config.json"; }
  // Writes the configuration file (creating its directory).
  void writeConfig(const std::string& text) const;

 private:
  TempDir dir_;
  ScopedEnv env_;
  std::string home_;
};

}  // namespace orvanta::testing
