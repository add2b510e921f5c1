/*
 * Runs a device-code sign-in. It asks the platform to start a login, shows the verification URL
 * and opens it unless --no-open is given, then polls until the login is approved, expires or
 * fails. Finally it saves the returned key and API base URL to the CLI config. Hosts come from
 * flags first, then the environment, then defaults. The start reply's interval and expiry are
 * clamped before they drive the poll schedule, and isBrowserURL limits which URLs reach the
 * browser.
 */
#include "internal/cli/frame/login.h"

#include <algorithm>

#include "internal/cli/frame/client.h"
#include "internal/support/duration.h"
#include "internal/support/text.h"
#include "internal/support/timefmt.h"

namespace orvanta::cli {
namespace {

using std::chrono::seconds;

constexpr std::int64_t defaultIntervalSeconds = 2;
constexpr std::int64_t defaultExpirySeconds = 600;
// Anything longer would be no login a person is waiting for.
constexpr std::int64_t longestWaitSeconds = 24 * 60 * 60;

// Zero or negative values give the fallback, and anything above a day is cut to one; an expiry of
// 100000 becomes 86400.
std::int64_t waitSeconds(std::int64_t given, std::int64_t fallback) {
  if (given < 1) return fallback;
  return std::min(given, longestWaitSeconds);
}

// A body of JSON null yields an empty record, so the callers' own checks report it as a missing
// device_code or an unknown status. A body of the wrong shape is an error.
template <class R>
Result<R> decodeReply(const std::string& body) {
  auto parsed = parseJSON(body);
  if (!parsed) return parsed.error();
  R reply{};
  if (parsed->is_null()) return reply;  // null decodes to an empty record
  if (!readRecord(*parsed, reply)) return Error("json: reply does not have the expected shape");
  return reply;
}

struct LoginHosts {
  std::string platformURL;     // the login web host
  std::string fallbackAPIURL;  // may be empty
};

// For both hosts the flag beats the environment variable, and trailing slashes are trimmed. Only
// the platform URL falls back to defaultBaseURL; an empty API fallback is filled in later by
// saveLogin.
LoginHosts loginHosts(const Environment& env, Args words) {
  LoginHosts hosts;
  hosts.platformURL = trimTrailing(flagValue(words, "--platform-url"), '/');
  if (hosts.platformURL.empty())
    hosts.platformURL = trimTrailing(env.get("TARVEL_PLATFORM_URL"), '/');
  if (hosts.platformURL.empty()) hosts.platformURL = defaultBaseURL();
  hosts.fallbackAPIURL = trimTrailing(flagValue(words, "--api-base-url"), '/');
  if (hosts.fallbackAPIURL.empty())
    hosts.fallbackAPIURL = trimTrailing(env.get("TARVEL_BASE_URL"), '/');
  return hosts;
}

// Without both a device code and a verification URI the login cannot go on, so that reply fails
// here, before anything is shown or polled.
Result<loginStartResponse> startLogin(Context& ctx, const LoginHosts& hosts) {
  auto body = platformRequest(ctx, "POST", hosts.platformURL, "/api/cli/login/start");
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

// The instructions go to the error stream; login writes only its final line through ctx.out.
void showVerification(Context& ctx, const loginStartResponse& start, bool open) {
  ctx.err("Open this URL to authorize the CLI:\n\n  " + start.VerificationURI + "\n\n");
  if (!start.UserCode.empty()) ctx.err("Code: " + start.UserCode + "\n\n");
  // The URL is printed, so a browser that does not start costs nothing.
  if (open && isBrowserURL(start.VerificationURI)) (void)ctx.browser.open(start.VerificationURI);
}

// The outcome of one poll: the approving reply, a failure, or nothing yet.
Result<std::optional<loginPollResponse>> pollOnce(Context& ctx, const LoginHosts& hosts,
                                                  const std::string& path) {
  auto body = platformRequest(ctx, "GET", hosts.platformURL, path);
  if (!body) return body.error();
  auto reply = decodeReply<loginPollResponse>(*body);
  if (!reply) return reply.error();
  // A pending status means ask again. Expired, an approval without a key, and any unknown status
  // end the poll with an error, and the server's own message is used when it sends one.
  if (reply->Status == "pending") return std::optional<loginPollResponse>();
  if (reply->Status == "expired") return Error("login expired; run orvanta login again");
  if (reply->Status == "approved") {
    // A key of blanks is no key: requests trim it away and ask for a login.
    if (trimSpace(reply->APIKey).empty()) {
      return Error("approved login did not include an API key");
    }
    return std::optional<loginPollResponse>(std::move(*reply));
  }
  if (!reply->Message.empty()) return Error(reply->Message);
  return Error("login failed with status " + quote(reply->Status));
}

// Polls until the login is approved; answers the approving reply.
Result<loginPollResponse> waitForApproval(Context& ctx, const LoginHosts& hosts,
                                          const loginStartResponse& start) {
  const std::string path = "/api/cli/login/poll?device_code=" + start.DeviceCode;
  std::optional<Result<loginPollResponse>> outcome;
  // The expiry bounds the whole wait and the interval spaces the polls; startLogin has already
  // clamped both to between 1 second and 24 hours.
  pollSchedule schedule{saturatingDuration(seconds(start.ExpiresIn)),
                        saturatingDuration(seconds(start.Interval)), false};
  // A pending poll asks for another round. Anything else, success or error, is stored in outcome
  // and stops the loop.
  pollEnd end = pollUntil(ctx.clock, schedule, [&] {
    auto polled = pollOnce(ctx, hosts, path);
    if (polled && !*polled) return pollState::again;
    outcome = polled ? Result<loginPollResponse>(std::move(**polled))
                     : Result<loginPollResponse>(polled.error());
    return pollState::done;
  });
  if (end == pollEnd::timedOut) return Error("login timed out; run orvanta login again");
  // Any end other than a timeout comes from the callback returning done, which happens only after
  // outcome is set, so outcome holds a value here.
  return std::move(*outcome);
}

// The API base URL is taken from the approving reply, then from the flag or environment fallback,
// then from defaultBaseURL. The platform URL and the current wall time are stored alongside it.
Status saveLogin(Context& ctx, const LoginHosts& hosts, const loginPollResponse& approved) {
  cliConfig config;
  config.APIKey = approved.APIKey;
  config.APIBaseURL = trimTrailing(approved.APIBaseURL, '/');
  if (config.APIBaseURL.empty()) config.APIBaseURL = hosts.fallbackAPIURL;
  if (config.APIBaseURL.empty()) config.APIBaseURL = defaultBaseURL();
  config.PlatformURL = hosts.platformURL;
  config.LoggedInAt = ctx.clock.wallTime();
  return saveCLIConfig(ctx.env, config);
}

bool isSchemeChar(char c, bool first) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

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

// Each step returns early on failure, so nothing is saved unless the login was approved.
Status login(Context& ctx, Args args) {
  LoginHosts hosts = loginHosts(ctx.env, args);
  ORV_ASSIGN_OR_RETURN(loginStartResponse start, startLogin(ctx, hosts));
  showVerification(ctx, start, !hasFlag(args, "--no-open"));
  ORV_ASSIGN_OR_RETURN(loginPollResponse approved, waitForApproval(ctx, hosts, start));
  ORV_TRY(saveLogin(ctx, hosts, approved));
  ctx.out("Logged in. Orvanta CLI is ready.\n");
  return okStatus();
}

commandSpec loginCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"login"}, "Sign in from the browser and store a local CLI session.");
  spec.Usage = "tarvel login [--platform-url url] [--api-base-url url]";
  spec.Category = "account";
  spec.Examples = {"tarvel login"};
  return spec;
}

}  // namespace orvanta::cli
