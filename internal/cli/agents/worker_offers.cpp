// Listing and invoking worker offers, and listing the user's workers.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "internal/cli/agents/worker.h"
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/positional.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

constexpr const char* invokeUsageError =
    "usage: orvanta worker-offers invoke <offer-id> --input '{...}' [--no-wait] [--timeout 120s] "
    "[--json]";

// Time the platform gets beyond the wait it was asked for, to answer.
constexpr double invokeReplyMarginSeconds = 30;
// Longer waits than this (about 31 years) are taken as this.
constexpr double longestInvokeWaitSeconds = 1e9;

// The flags of the record of "worker-offers invoke" that have a value
// placeholder, and "--wait", which the record does not list but whose bare
// form passes over the next word as well.
const valueFlagList& invokeValueFlags() {
  static const valueFlagList flags =
      joinValueFlags(valueFlagsOf(workerOffersInvokeCommandSpec()), {"--wait"});
  return flags;
}

const char* jsonTypeName(const JSON& value) {
  if (value.is_array()) return "an array";
  if (value.is_string()) return "a string";
  if (value.is_number()) return "a number";
  if (value.is_boolean()) return "a boolean";
  return "not an object";
}

// "--input": an object, or null; an empty object when not given.
Result<JSON> invokeInput(Args args) {
  std::string text = trimSpace(flagValue(args, "--input"));
  if (text.empty()) return JSON::object();
  auto parsed = parseJSON(text);
  if (!parsed) return Error::wrap("--input must be a JSON object", parsed.error());
  if (!parsed->is_object() && !parsed->is_null()) {
    return Error(std::string("--input must be a JSON object: the value is ") +
                 jsonTypeName(*parsed));
  }
  return std::move(*parsed);
}

bool invokeWaits(Args args) {
  if (hasFlag(args, "--no-wait")) return false;
  return !equalFoldAscii(trimSpace(flagValue(args, "--wait")), "false");
}

std::optional<double> parseNumber(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<std::string> invokeBody(const JSON& input, double timeoutSeconds, bool wait) {
  JSONWriter w;
  w.beginObject().key("input").value(input);
  if (timeoutSeconds > 0) w.memberNumber("timeout_seconds", timeoutSeconds);
  w.member("wait", wait).endObject();
  return w.finish();
}

}  // namespace

Status workerOffers(Context& ctx, Args args) {
  std::map<std::string, std::vector<std::string>> query;
  std::string kind = trimSpace(flagValue(args, "--kind"));
  std::string visibility = trimSpace(flagValue(args, "--visibility"));
  if (!kind.empty()) query["kind"] = {kind};
  if (!visibility.empty()) query["visibility"] = {visibility};
  std::string path = "/v1/worker-offers";
  if (!query.empty()) path += "?" + encodeQuery(query);
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", path));
  if (hasFlag(args, "--json")) {
    printJSON(ctx.console, reply);
    return okStatus();
  }
  return printWorkerOffers(ctx.console, reply);
}

Status workerOfferInvoke(Context& ctx, Args args) {
  std::string offerID = workerOfferFirstPositionalArg(args);
  if (offerID.empty()) return Error(invokeUsageError);
  ORV_ASSIGN_OR_RETURN(JSON input, invokeInput(args));
  double timeoutSeconds = workerInvokeTimeoutSeconds(args);
  ORV_ASSIGN_OR_RETURN(std::string body, invokeBody(input, timeoutSeconds, invokeWaits(args)));
  std::string path = "/v1/worker-offers/" + escapePathSegment(offerID) + "/invoke";
  // A waited invocation may take as long as it asked for; the request must outlast it.
  Duration timeout{0};  // the default request time-out
  if (timeoutSeconds > 0) {
    double seconds = std::min(timeoutSeconds, longestInvokeWaitSeconds) + invokeReplyMarginSeconds;
    timeout = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
  }
  HeaderMap headers{{"Content-Type", "application/json"}};
  std::string idempotencyInput = body;
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       requestWithReaderTimeout(ctx, "POST", path, bodyFromBytes(std::move(body)),
                                                headers, timeout, idempotencyInput));
  printWorkerInvokeResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status workerList(Context& ctx, Args args) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", "/v1/workers"));
  if (hasFlag(args, "--json")) {
    printJSON(ctx.console, reply);
  } else {
    printPrettyJSON(ctx.console, reply);
  }
  return okStatus();
}

bool workerOfferInvokeTakesValueFlag(std::string_view word) {
  return isValueFlag(word, invokeValueFlags());
}

std::string workerOfferFirstPositionalArg(Args words) {
  return positionalWord(words, invokeValueFlags());
}

double workerInvokeTimeoutSeconds(Args words) {
  std::string text = trimSpace(flagValue(words, "--timeout"));
  if (text.empty()) return 0;
  // A time-out that is not finite cannot be sent, and counts as not given.
  if (auto number = parseNumber(text)) return std::isfinite(*number) && *number > 0 ? *number : 0;
  auto duration = parseDuration(text);
  if (!duration || duration->count() <= 0) return 0;
  return std::chrono::duration<double>(*duration).count();
}

}  // namespace orvanta::cli
