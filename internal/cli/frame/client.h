// The platform API client and the configuration file holding the login.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "internal/cli/frame/context.h"
#include "internal/support/crypto.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/json.h"
#include "internal/support/timefmt.h"

namespace orvanta::cli {

struct cliConfig {
  std::string APIKey;       // api_key
  std::string APIBaseURL;   // api_base_url
  std::string PlatformURL;  // platform_url
  Timestamp LoggedInAt;     // logged_in_at, RFC 3339 in UTC
};
void writeJSON(JSONWriter& w, const cliConfig& config);
bool readJSON(const JSON& value, cliConfig& config);

using HeaderMap = std::map<std::string, std::string>;

// The platform's default base URL, a setting of the build.
std::string defaultBaseURL();

// The authenticated platform requests. Key and base URL come from the
// environment, the configuration file filling what it leaves empty.
Result<std::string> request(Context& ctx, std::string_view method, std::string_view path,
                            std::optional<std::string> body = std::nullopt);
Result<std::string> requestWithReader(Context& ctx, std::string_view method, std::string_view path,
                                      std::optional<BodyReader> body, const HeaderMap& headers,
                                      std::string_view idempotencyInput);
Result<std::string> requestMultipart(Context& ctx, std::string_view path, BodyReader body,
                                     std::string_view contentType,
                                     std::string_view idempotencyInput);
Result<std::string> requestWithReaderTimeout(Context& ctx, std::string_view method,
                                             std::string_view path, std::optional<BodyReader> body,
                                             const HeaderMap& headers, Duration timeout,
                                             std::string_view idempotencyInput);
Duration requestTimeout(const Environment& env);

// Every request above ends, or does not start, once the command's interrupt
// switch is thrown. This one is sent all the same: the last report a command
// owes the platform after an interrupt (a local build's failure, a worker's
// last words). Its time-out is short, so that a supervisor's kill that follows
// the signal does not find it waiting: the request time-out, at most
// afterInterruptTimeout. A signal that means "stop now" (Interrupts::stopNow)
// cuts it off too. The body is JSON.
inline constexpr Duration afterInterruptTimeout = std::chrono::seconds(5);
Result<std::string> requestAfterInterrupt(Context& ctx, std::string_view method,
                                          std::string_view path, std::string body,
                                          HeaderMap headers = {});

// The largest platform reply body kept (far above any real reply); a longer
// one fails the request instead of growing without bound.
inline constexpr std::size_t platformReplyMaxBytes = std::size_t{256} << 20;

// The bytes of a random source, or its failure.
using randomSource = Result<std::string> (*)(std::size_t count);

// When the random source fails, the clock's wall time in nanoseconds takes
// the place of the random part.
std::string cliIdempotencyKey(const Environment& env, Clock& clock, std::string_view path,
                              std::string_view idempotencyInput, randomSource random = randomBytes);

// Unauthenticated request of the login endpoints (fixed 30 s time-out).
Result<std::string> platformRequest(Context& ctx, std::string_view method, std::string_view baseURL,
                                    std::string_view path,
                                    std::optional<std::string> body = std::nullopt);

Result<std::string> configPath(const Environment& env);
Result<cliConfig> loadCLIConfig(const Environment& env);
Status saveCLIConfig(const Environment& env, const cliConfig& config);

}  // namespace orvanta::cli
