// The build log of a local build: a callback of a stream name ("command",
// "stdout", "stderr", "system", "warning", "error") and a message, and the
// wrapper every line passes through, which hides secrets and holds the log
// to a byte budget.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::appdeploy {

// An empty function is an absent log: nothing is logged.
using BuildLog = std::function<void(std::string_view stream, std::string_view message)>;

// The budget used when a wrapper is given none.
inline constexpr std::int64_t fallbackMaxBuildLogBytes = 4194304;

inline constexpr std::string_view buildLogTruncatedNotice =
    "build log truncated after reaching the configured max_log_bytes";

// True when the name, trimmed and upper-cased, contains TOKEN, SECRET,
// PASSWORD, PRIVATE, API_KEY, ACCESS_KEY, SESSION or AUTH.
bool looksSensitiveEnvKey(std::string_view name);

// The values of at least 8 bytes of the sensitive names of `env`, in its order.
std::vector<std::string> sensitiveEnvValues(const std::vector<std::string>& env);

// Every occurrence of each value replaced by "[redacted]", one value after
// the other in the given order.
std::string redactSecretValues(std::string_view message, const std::vector<std::string>& values);

// The wrapped log: each call redacts the values of `env` (taken once, here)
// and passes on at most `maxBytes` message bytes in all (below 1: 4194304),
// the line that crosses the budget cut to fit, then one "system" notice and
// nothing more. Calls are serialised by the wrapper's lock, held across the
// call into `inner`. An absent `inner` gives an absent log.
BuildLog limitedRedactedBuildLog(BuildLog inner, std::int64_t maxBytes,
                                 const std::vector<std::string>& env);

}  // namespace orvanta::appdeploy
