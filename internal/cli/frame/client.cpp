/*
 * Builds and sends the CLI's requests to the platform API. Every authenticated entry point funnels
 * into sendPlatformRequest. It resolves key and base URL, picks which interrupt may end the
 * exchange, and assembles headers through HeaderSet: the bearer key first, then the caller's
 * non-blank headers, then a generated Idempotency-Key on POST. It then hands the exchange to the
 * transport. requestTimeout and cliIdempotencyKey supply the time-out and key, while
 * platformRequest is a separate unauthenticated path that shares only the reply bound and the
 * exchange helpers.
 */
#include "internal/cli/frame/client.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "internal/cli/frame/credentials.h"
#include "internal/support/build_settings.h"
#include "internal/support/crypto.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Used whenever TARVEL_REQUEST_TIMEOUT is unset, unparsable or not positive, and by
// platformRequest for every call.
constexpr Duration kDefaultTimeout = std::chrono::seconds(30);

// Header list in the order set; setting a name again replaces its value in place.
class HeaderSet {
 public:
  void set(std::string_view name, std::string value) {
    // Names are compared in canonical form, so a caller's "idempotency-key" and the
    // "Idempotency-Key" set here are one header; the first position is kept and the later value
    // wins.
    std::string canonical = canonicalHeaderName(name);
    for (auto& header : headers_) {
      if (header.first == canonical) {
        header.second = std::move(value);
        return;
      }
    }
    headers_.emplace_back(std::move(canonical), std::move(value));
  }
  bool has(std::string_view name) const {
    std::string canonical = canonicalHeaderName(name);
    for (const auto& header : headers_) {
      if (header.first == canonical) return true;
    }
    return false;
  }
  // The list is moved out, so call this once, after the last set.
  std::vector<std::pair<std::string, std::string>> take() { return std::move(headers_); }

 private:
  std::vector<std::pair<std::string, std::string>> headers_;
};

std::string nanosecondsSinceEpoch(Timestamp moment) {
  // Seconds times 10^9 plus the nanos: {1767225600, 42} gives the text 1767225600000000042.
  return std::to_string(moment.seconds * 1000000000 + moment.nanos);
}

// What every authenticated request is made of.
enum class onInterrupt {
  cutOff,  // the command's interrupt ends the exchange, or keeps it from starting
  send,    // sent all the same (a command's last report after an interrupt), unless
           // a later signal says to stop now
};
struct platformCall {
  std::string_view method;
  std::string_view path;
  std::optional<BodyReader> body;
  const HeaderMap& headers;
  Duration timeout;
  std::string_view idempotencyInput;
  onInterrupt interrupt;
};

Result<std::string> sendPlatformRequest(Context& ctx, platformCall call) {
  Credentials credentials = resolveCredentials(ctx.env);
  // An empty key fails here, before any exchange is built, so nothing reaches the network.
  if (credentials.key.empty()) return Error("run `orvanta login` or set TARVEL_API_KEY");
  // cutOff requests end on the command's first interrupt; send requests heed only the stop-now
  // signal.
  const Cancellation& cancellation = call.interrupt == onInterrupt::cutOff
                                         ? ctx.interrupts.cancellation()
                                         : ctx.interrupts.stopNow();
  ExchangeBasis basis{.environment = ctx.env,
                      .cancellation = cancellation,
                      .maxReplyBytes = platformReplyMaxBytes,
                      .statusFailure = "request failed with status",
                      // The request is named only when the exchange itself failed.
                      .transportFailure = "request to " + std::string(call.method) + " " +
                                          std::string(call.path) + " failed"};
  ORV_ASSIGN_OR_RETURN(HTTPExchange exchange,
                       newExchange(std::string(call.method),
                                   credentials.baseURL + std::string(call.path), std::move(basis)));
  auto formed = formRequestURL(exchange.url);
  // A URL that cannot be formed ends the request here, before any header is set.
  if (!formed) return formed.error();

  HeaderSet set;
  // Authorization goes in first; a caller header of the same name in any letter case replaces its
  // value in this first slot.
  set.set("Authorization", "Bearer " + credentials.key);
  for (const auto& [name, value] : call.headers) {
    // Whitespace-only values are skipped, so a caller's blank Idempotency-Key does not suppress
    // the generated one; kept values are passed untrimmed.
    if (!trimSpace(value).empty()) set.set(name, value);
  }
  // Only POST gets a key, and a caller's non-blank key is kept as given.
  if (call.method == "POST" && !set.has("Idempotency-Key")) {
    set.set("Idempotency-Key",
            cliIdempotencyKey(ctx.env, ctx.clock, call.path, call.idempotencyInput));
  }
  exchange.headers = set.take();
  exchange.body = std::move(call.body);
  // A zero or negative time-out falls back to the environment's, so callers may pass Duration(0)
  // to mean "the default".
  exchange.timeout = call.timeout.count() < 1 ? requestTimeout(ctx.env) : call.timeout;
  return sendExchange(ctx.transport, exchange);
}

}  // namespace

std::string defaultBaseURL() { return build::defaultBaseURL; }

Result<std::string> request(Context& ctx, std::string_view method, std::string_view path,
                            std::optional<std::string> body) {
  HeaderMap headers;
  std::string idempotencyInput;
  std::optional<BodyReader> reader;
  if (body) {
    // A body makes the request JSON; without one no Content-Type is set and the digest input stays
    // empty.
    headers["Content-Type"] = "application/json";
    // Copied before the body is moved into its reader, so the idempotency digest sees the same
    // bytes that are sent.
    idempotencyInput = *body;
    reader = bodyFromBytes(std::move(*body));
  }
  return requestWithReader(ctx, method, path, std::move(reader), headers, idempotencyInput);
}

Result<std::string> requestWithReader(Context& ctx, std::string_view method, std::string_view path,
                                      std::optional<BodyReader> body, const HeaderMap& headers,
                                      std::string_view idempotencyInput) {
  return requestWithReaderTimeout(ctx, method, path, std::move(body), headers,
                                  requestTimeout(ctx.env), idempotencyInput);
}

Result<std::string> requestMultipart(Context& ctx, std::string_view path, BodyReader body,
                                     std::string_view contentType,
                                     std::string_view idempotencyInput) {
  HeaderMap headers{{"Content-Type", std::string(contentType)}};
  // Always POST, so an Idempotency-Key is always sent with a form upload.
  return requestWithReader(ctx, "POST", path, std::move(body), headers, idempotencyInput);
}

Result<std::string> requestWithReaderTimeout(Context& ctx, std::string_view method,
                                             std::string_view path, std::optional<BodyReader> body,
                                             const HeaderMap& headers, Duration timeout,
                                             std::string_view idempotencyInput) {
  return sendPlatformRequest(ctx, {method, path, std::move(body), headers, timeout,
                                   idempotencyInput, onInterrupt::cutOff});
}

Result<std::string> requestAfterInterrupt(Context& ctx, std::string_view method,
                                          std::string_view path, std::string body,
                                          HeaderMap headers) {
  // try_emplace keeps a Content-Type the caller already set.
  headers.try_emplace("Content-Type", "application/json");
  std::string idempotencyInput = body;
  // The smaller of the two: unset TARVEL_REQUEST_TIMEOUT gives 30 s against 5 s, so 5 s; a setting
  // of 2s gives 2 s.
  Duration timeout = std::min(requestTimeout(ctx.env), afterInterruptTimeout);
  return sendPlatformRequest(ctx, {method, path, bodyFromBytes(std::move(body)), headers, timeout,
                                   idempotencyInput, onInterrupt::send});
}

Duration requestTimeout(const Environment& env) {
  std::string text = trimSpace(env.get("TARVEL_REQUEST_TIMEOUT"));
  if (text.empty()) return kDefaultTimeout;
  auto parsed = parseDuration(text);
  // Only a positive parsed duration counts: "0", "-1s" and "soon" all give 30 s, while " 2m " is
  // trimmed to 2 minutes.
  if (!parsed || parsed->count() <= 0) return kDefaultTimeout;
  return *parsed;
}

std::string cliIdempotencyKey(const Environment& env, Clock& clock, std::string_view path,
                              std::string_view idempotencyInput, randomSource random) {
  std::string fixed = trimSpace(env.get("TARVEL_IDEMPOTENCY_KEY"));
  // A non-blank fixed key is used as trimmed for every POST, whatever the path or body.
  if (!fixed.empty()) return fixed;
  std::string material(path);
  material += '|';
  material += idempotencyInput;
  // The first 8 bytes of SHA-256 over "path|input" as 16 hex digits, so the same path and body
  // always give the same digest.
  std::string digest = hexLower(sha256(material).substr(0, 8));
  auto drawn = random(8);
  // 8 random bytes give 16 hex digits; if the source fails, the decimal nanosecond clock reading
  // takes their place and the length changes.
  std::string unique = drawn ? hexLower(*drawn) : nanosecondsSinceEpoch(clock.wallTime());
  // With a random part the key is 4 + 16 + 1 + 16 = 37 characters.
  return "cli_" + unique + "_" + digest;
}

Result<std::string> platformRequest(Context& ctx, std::string_view method, std::string_view baseURL,
                                    std::string_view path, std::optional<std::string> body) {
  // No credentials, caller headers or Idempotency-Key; only interrupt cancellation and the reply
  // bound are shared with authenticated requests.
  ExchangeBasis basis{.environment = ctx.env,
                      .cancellation = ctx.interrupts.cancellation(),
                      .maxReplyBytes = platformReplyMaxBytes,
                      .statusFailure = "platform request failed with status"};
  ORV_ASSIGN_OR_RETURN(
      HTTPExchange exchange,
      newExchange(std::string(method), std::string(baseURL) + std::string(path), std::move(basis)));
  auto formed = formRequestURL(exchange.url);
  if (!formed) return formed.error();
  if (body) {
    exchange.headers.emplace_back("Content-Type", "application/json");
    exchange.body = bodyFromBytes(std::move(*body));
  }
  // Fixed: TARVEL_REQUEST_TIMEOUT does not apply to this path.
  exchange.timeout = kDefaultTimeout;
  return sendExchange(ctx.transport, exchange);
}

}  // namespace orvanta::cli
