#include "internal/cli/frame/login.h"

#include <algorithm>

#include "internal/cli/frame/browser.h"
#include "internal/cli/frame/client.h"
#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/support/text.h"
#include "internal/support/timefmt.h"

namespace orvanta::cli {
namespace {

using std::chrono::seconds;

constexpr std::int64_t defaultIntervalSeconds = 2;
constexpr std::int64_t defaultExpirySeconds = 600;
// Anything longer would be no login a person is waiting for, and larger
// values would overflow the deadline arithmetic.
constexpr std::int64_t longestWaitSeconds = 24 * 60 * 60;

std::int64_t waitSeconds(std::int64_t given, std::int64_t fallback) {
  if (given < 1) return fallback;
  return std::min(given, longestWaitSeconds);
}

template <class R>
Result<R> decodeReply(const std::string& body) {
  auto parsed = parseJson(body);
  if (!parsed) return parsed.error();
  R reply{};
  if (parsed->is_null()) return reply;  // null decodes to an empty record
  if (!readJson(*parsed, reply)) return Error("json: reply does not have the expected shape");
  return reply;
}

struct LoginHosts {
  std::string platformURL;     // the login web host
  std::string fallbackAPIURL;  // may be empty
};

LoginHosts loginHosts(const Words& words) {
  LoginHosts hosts;
  hosts.platformURL = trimTrailing(flagValue(words, "--platform-url"), '/');
  if (hosts.platformURL.empty())
    hosts.platformURL = trimTrailing(getEnv("TARVEL_PLATFORM_URL"), '/');
  if (hosts.platformURL.empty()) hosts.platformURL = defaultBaseURL();
  hosts.fallbackAPIURL = trimTrailing(flagValue(words, "--api-base-url"), '/');
  if (hosts.fallbackAPIURL.empty())
    hosts.fallbackAPIURL = trimTrailing(getEnv("TARVEL_BASE_URL"), '/');
  return hosts;
}

Result<loginStartResponse> startLogin(const LoginHosts& hosts) {
  auto body = platformRequest("POST", hosts.platformURL, "/api/cli/login/start");
  if (!body) return body.error();
  auto reply = decodeReply<loginStartResponse>(*body);
  if (!reply) return reply.error();
  if (reply->DeviceCode.empty() || reply->VerificationURI.empty()) {
    return Error("platform login response was missing device_code or verification_uri");
  }
  reply->Interval = waitSeconds(reply->Interval, defaultIntervalSeconds);
  reply->ExpiresIn = waitSeconds(reply->ExpiresIn, defaultExpirySeconds);
  return reply;
}

void showVerification(const loginStartResponse& start, bool open) {
  printErr("Open this URL to authorize the CLI:\n\n  " + start.VerificationURI + "\n\n");
  if (!start.UserCode.empty()) printErr("Code: " + start.UserCode + "\n\n");
  // The URL is printed, so a browser that does not start costs nothing.
  if (open && isBrowserURL(start.VerificationURI)) (void)openBrowser(start.VerificationURI);
}

// Polls until the login is approved; answers the approving reply.
Result<loginPollResponse> waitForApproval(const LoginHosts& hosts, const loginStartResponse& start,
                                          Clock& clock) {
  const auto deadline = clock.now() + seconds(start.ExpiresIn);
  const std::string path = "/api/cli/login/poll?device_code=" + start.DeviceCode;
  for (;;) {
    if (!(clock.now() < deadline)) return Error("login timed out; run orvanta login again");
    clock.sleep(seconds(start.Interval));
    auto body = platformRequest("GET", hosts.platformURL, path);
    if (!body) return body.error();
    auto reply = decodeReply<loginPollResponse>(*body);
    if (!reply) return reply.error();
    if (reply->Status == "pending") continue;
    if (reply->Status == "expired") return Error("login expired; run orvanta login again");
    if (reply->Status == "approved") {
      if (reply->APIKey.empty()) return Error("approved login did not include an API key");
      return reply;
    }
    if (!reply->Message.empty()) return Error(reply->Message);
    return Error("login failed with status " + quote(reply->Status));
  }
}

Status saveLogin(const LoginHosts& hosts, const loginPollResponse& approved) {
  cliConfig config;
  config.APIKey = approved.APIKey;
  config.APIBaseURL = trimTrailing(approved.APIBaseURL, '/');
  if (config.APIBaseURL.empty()) config.APIBaseURL = hosts.fallbackAPIURL;
  if (config.APIBaseURL.empty()) config.APIBaseURL = defaultBaseURL();
  config.PlatformURL = hosts.platformURL;
  config.LoggedInAt = currentTime();
  return saveCLIConfig(config);
}

bool isSchemeChar(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

bool readJson(const Json& value, loginStartResponse& reply) {
  return ObjectReader(value)
      .text("device_code", reply.DeviceCode)
      .text("user_code", reply.UserCode)
      .text("verification_uri", reply.VerificationURI)
      .integer("expires_in", reply.ExpiresIn)
      .integer("interval", reply.Interval)
      .ok();
}

bool readJson(const Json& value, loginPollResponse& reply) {
  return ObjectReader(value)
      .text("status", reply.Status)
      .text("api_key", reply.APIKey)
      .text("api_base_url", reply.APIBaseURL)
      .text("message", reply.Message)
      .ok();
}

bool isBrowserURL(std::string_view url) {
  if (std::any_of(url.begin(), url.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return false;
  }
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeChar(url[i], i == 0)) return false;
  }
  std::string_view scheme = url.substr(0, colon);
  return equalFoldAscii(scheme, "http") || equalFoldAscii(scheme, "https");
}

Status loginWithClock(const Words& words, Clock& clock) {
  LoginHosts hosts = loginHosts(words);
  auto start = startLogin(hosts);
  if (!start) return start.error();
  showVerification(*start, !hasFlag(words, "--no-open"));
  auto approved = waitForApproval(hosts, *start, clock);
  if (!approved) return approved.error();
  ORV_TRY(saveLogin(hosts, *approved));
  printOut("Logged in. Orvanta CLI is ready.\n");
  return okStatus();
}

Status login(const Words& words) { return loginWithClock(words, systemClock()); }

}  // namespace orvanta::cli
