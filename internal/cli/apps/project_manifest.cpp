/*
 * Reads a project's deploy manifest and turns deploy command words into the stack object sent with
 * a deploy. readDeployManifest tries three file names in order and decodes the first one found.
 * deployStackFromArgs copies the manifest's stack and layers database, auth, billing and
 * runtime-API settings from the flags over it. The auth helpers decide which mode words are
 * accepted and which require a login gate, and deployAuthRequiredForStack answers the same
 * question for an auth object, preferring its explicit required field.
 */
#include "internal/cli/apps/project_manifest.h"

#include <array>
#include <charconv>
#include <cmath>

#include "internal/support/files.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Tried in this order; the first that exists is the manifest.
constexpr std::array<std::string_view, 3> kManifestNames{"kelbrin.json", "kelbrin.app.json",
                                                         ".kelbrin/app.json"};

// The accepted --auth words, matched after trimming and lower-casing.
constexpr std::array<std::string_view, 15> kAuthModes{
    "gate",    "lazy",        "force",        "oauth",         "forced",
    "manual",  "public",      "optional",     "required",      "auth_gate",
    "orvanta", "protect_all", "login_button", "orvanta_oauth", "public_with_login"};

// Every accepted mode outside this list gates, and so does any unknown word.
constexpr std::array<std::string_view, 6> kNonGatingModes{
    "lazy", "manual", "public", "optional", "login_button", "public_with_login"};

// Returns null for a null pointer, a non-object or a missing key, so callers can chain lookups
// without checks.
const JSON* member(const JSON* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(std::string(key));
  return found == object->end() ? nullptr : &*found;
}

Result<std::optional<JSON>> decodeManifest(std::string_view name, const std::string& text) {
  auto parsed = parseJSON(text);
  if (!parsed) return Error::wrap(std::string(name) + " is not valid JSON", parsed.error());
  // A literal null decodes to an empty optional, meaning the manifest declares nothing; any other
  // non-object is wrapped as invalid JSON.
  if (parsed->is_null()) return std::optional<JSON>();
  if (!parsed->is_object()) {
    Error cause("json: cannot decode " + std::string(parsed->type_name()) + " into an object");
    return Error::wrap(std::string(name) + " is not valid JSON", cause);
  }
  return std::optional<JSON>(std::move(*parsed));
}

// "true", "1", "t"... as a boolean word; anything else is not one.
std::optional<bool> parseBoolWord(std::string_view word) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

// A finite number greater than zero, written as a decimal number.
std::optional<double> positivePrice(std::string_view text) {
  // from_chars does not accept a leading plus, so it is stripped first; a lone "+" then fails the
  // empty check.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  // This rejects "0", "-1" and infinity; NaN fails because !(NaN > 0) is true.
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

// Provider, methods and scopes never change; only mode and required follow the gate choice, as
// required/true or lazy/false.
JSON authObject(bool gates) {
  JSON auth = JSON::object();
  auth["provider"] = "orvanta";
  auth["methods"] = JSON::array({"orvanta_oauth"});
  auth["scopes"] = JSON::array({"openid", "profile", "email", "wallet.read", "wallet.spend"});
  auth["mode"] = gates ? "required" : "lazy";
  auth["required"] = gates;
  return auth;
}

// The auth object's mode under any of its three spellings, lower-cased.
std::string authMode(const JSON& auth) {
  // The first key with a non-empty value wins, in this order.
  for (std::string_view key : {"mode", "protection", "auth_mode"}) {
    std::string mode = deployManifestString(&auth, key);
    if (!mode.empty()) return toLowerAscii(mode);
  }
  return "";
}

JSON enabledObject(bool enabled) {
  JSON object = JSON::object();
  object["enabled"] = enabled;
  return object;
}

Status setDatabase(JSON& stack, const std::string& engine) {
  if (engine != "sqlite" && engine != "postgres") {
    return Error("--database must be sqlite or postgres");
  }
  const JSON* declared = member(&stack, "database");
  // Other fields of a declared database object are kept; engine is overwritten, and region becomes
  // "auto" only when absent.
  JSON database =
      declared != nullptr && declared->is_object() ? cloneDeployMap(*declared) : JSON::object();
  database["engine"] = engine;
  if (!database.contains("region")) database["region"] = "auto";
  stack["database"] = std::move(database);
  return okStatus();
}

Status setBilling(JSON& stack, Args words) {
  // The price is trimmed before parsing, so " 2.5 " gives 2.5.
  std::string price = trimSpace(flagValue(words, "--payment-price-credits"));
  if (price.empty()) return Error("--with-payment requires --payment-price-credits");
  std::optional<double> credits = positivePrice(price);
  if (!credits) return Error("--payment-price-credits must be greater than zero");
  JSON billing = JSON::object();
  billing["enabled"] = true;
  billing["price_credits"] = *credits;
  stack["billing"] = std::move(billing);
  return okStatus();
}

}  // namespace

Result<deployManifest> readDeployManifest(const std::string& projectDir) {
  for (std::string_view name : kManifestNames) {
    std::string path = projectDir + "/" + std::string(name);
    // A file that exists but cannot be read, or fails to decode, is an error rather than a reason
    // to try the next name.
    ORV_ASSIGN_OR_RETURN(auto text, readRegularFileIfExists(path, deployManifestMaxBytes));
    if (!text) continue;
    ORV_ASSIGN_OR_RETURN(auto object, decodeManifest(name, *text));
    return deployManifest{std::move(object), std::string(name)};
  }
  // When no name exists, an empty manifest is returned rather than an error.
  return deployManifest{};
}

std::string deployManifestString(const JSON* object, std::string_view key) {
  const JSON* value = member(object, key);
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return trimSpace(value->get_ref<const std::string&>());
  // Numbers and booleans are rendered as plain text and trimmed; a missing or null value gives "".
  return trimSpace(plainValue(*value));
}

const JSON* deployManifestObject(const JSON* object, std::string_view key) {
  const JSON* value = member(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

JSON cloneDeployMap(const JSON& object) { return copyJSON(object); }

// For example, "--with-database --auth required" over an empty manifest gives a sqlite database
// with region auto, gated auth and runtime_api enabled. With no flags and no manifest stack the
// result is an empty optional.
Result<std::optional<JSON>> deployStackFromArgs(Args words, const JSON* manifestStack) {
  JSON stack = manifestStack != nullptr && manifestStack->is_object() && !manifestStack->empty()
                   ? cloneDeployMap(*manifestStack)
                   : JSON::object();
  const bool fullStack = hasFlag(words, "--full-stack");
  const bool database = fullStack || hasFlag(words, "--with-database") ||
                        !trimSpace(flagValue(words, "--database")).empty();
  const bool payment =
      hasFlag(words, "--with-payment") || !flagValue(words, "--payment-price-credits").empty();
  std::string authWord = toLowerAscii(trimSpace(flagValue(words, "--auth")));
  if (authWord.empty() && fullStack) authWord = "lazy";
  // "none", "false" or --no-auth removes any auth, including auth that came from the manifest, and
  // takes precedence over --full-stack's lazy default.
  const bool removeAuth = authWord == "none" || authWord == "false" || hasFlag(words, "--no-auth");
  std::string engine = toLowerAscii(trimSpace(flagValue(words, "--database")));
  // An empty engine is defaulted only when a database is wanted; an explicit --database always
  // turns the database on, so its engine is always validated.
  if (engine.empty() && database) engine = "sqlite";

  if (database) ORV_TRY(setDatabase(stack, engine));
  if (removeAuth) {
    stack.erase("auth");
  } else if (!authWord.empty()) {
    if (!validDeployAuthMode(authWord)) {
      return Error("--auth must be lazy, optional, orvanta, required, or none");
    }
    stack["auth"] = authObject(deployAuthModeRequiresGate(authWord));
  }
  if (payment) ORV_TRY(setBilling(stack, words));
  // --no-runtime-api wins over the runtime API that full stack, database or payment would switch
  // on.
  if (hasFlag(words, "--no-runtime-api")) {
    stack["runtime_api"] = enabledObject(false);
  } else if (fullStack || database || payment) {
    stack["runtime_api"] = enabledObject(true);
  }
  if (stack.empty()) return std::optional<JSON>();
  return std::optional<JSON>(std::move(stack));
}

bool validDeployAuthMode(std::string_view word) {
  std::string normalized = toLowerAscii(trimSpace(word));
  for (std::string_view mode : kAuthModes) {
    if (normalized == mode) return true;
  }
  return false;
}

bool deployAuthModeRequiresGate(std::string_view word) {
  std::string normalized = toLowerAscii(trimSpace(word));
  for (std::string_view mode : kNonGatingModes) {
    if (normalized == mode) return false;
  }
  // Only the listed non-gating modes return false; anything else gates, including words that
  // validDeployAuthMode refuses.
  return true;
}

bool deployAuthRequiredForStack(const JSON& auth) {
  if (!auth.is_object() || auth.empty()) return false;
  // An explicit required field decides the answer: a boolean is used as is, and a string must be a
  // boolean word, so {"required":"yes"} is not required.
  if (const JSON* required = member(&auth, "required")) {
    if (required->is_boolean()) return required->get<bool>();
    if (required->is_string()) {
      return parseBoolWord(trimSpace(required->get_ref<const std::string&>())).value_or(false);
    }
  }
  // Without a usable required field the mode decides, and an auth object with no mode gates.
  std::string mode = authMode(auth);
  if (mode.empty()) return true;
  return deployAuthModeRequiresGate(mode);
}

}  // namespace orvanta::cli
