// The platform API client and the configuration file holding the login.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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
void writeJson(JsonWriter& w, const cliConfig& config);
bool readJson(const Json& value, cliConfig& config);

// A request body read piece by piece. `read` fills up to `capacity` bytes and
// answers how many it wrote (0 at the end) or an error. `length` is the total
// size when known (sent as Content-Length), else the body goes chunked.
struct BodyReader {
  std::function<Result<std::size_t>(char* buffer, std::size_t capacity)> read;
  std::optional<std::uint64_t> length;
  // Starts the body again from its first byte (redirects that resend it);
  // empty when the body cannot be replayed.
  std::function<Status()> rewind;
};

// A body held in memory.
BodyReader bodyFromBytes(std::string bytes);

using HeaderMap = std::map<std::string, std::string>;

// The platform's default base URL, a setting of the build.
std::string defaultBaseURL();

Result<std::string> request(std::string_view method, std::string_view path,
                            std::optional<std::string> body = std::nullopt);
Result<std::string> requestWithReader(std::string_view method, std::string_view path,
                                      std::optional<BodyReader> body, const HeaderMap& headers,
                                      std::string_view idempotencyInput);
Result<std::string> requestMultipart(std::string_view path, BodyReader body,
                                     std::string_view contentType,
                                     std::string_view idempotencyInput);
Result<std::string> requestWithReaderTimeout(std::string_view method, std::string_view path,
                                             std::optional<BodyReader> body,
                                             const HeaderMap& headers, Duration timeout,
                                             std::string_view idempotencyInput);
Duration requestTimeout();
std::string cliIdempotencyKey(std::string_view path, std::string_view idempotencyInput);

// Unauthenticated request of the login endpoints (fixed 30 s time-out).
Result<std::string> platformRequest(std::string_view method, std::string_view baseURL,
                                    std::string_view path,
                                    std::optional<std::string> body = std::nullopt);

Result<std::string> configPath();
Result<cliConfig> loadCLIConfig();
Status saveCLIConfig(const cliConfig& config);

// Lower-level exchange shared by the platform client and the plain client of
// storage uploads: no credentials added, nothing resolved from the environment.
struct HttpExchange {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // sent as given, in order
  std::optional<BodyReader> body;
  Duration timeout{0};
};
struct HttpReply {
  int status = 0;
  std::string body;
};
// Sends the exchange. A header value holding CR, LF or NUL, or a name that is
// not an HTTP token, is refused before anything is sent. Transport failures
// answer the library's error text (timedOut() set for a time-out).
Result<HttpReply> httpSend(const HttpExchange& exchange);

}  // namespace orvanta::cli
