/*
 * Tests of manifest validation, mostly by mutating one valid manifest and comparing the joined
 * error text. They cover the message of each broken rule and the order of messages, normalised
 * report fields, URL and template-reference rules, and the public-policy combinations. They also
 * check the digest of the byte path and that streamed validation answers exactly as validation of
 * the decoded manifest does.
 */
#include "internal/dynamicservice/validate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "internal/dynamicservice/manifest_files.h"

namespace orvanta::dynamicservice {
namespace {

// Passes every rule. Its one secret is caller_byok, so neither the public policy nor the
// owner-cost warning applies. Every reference names a declared env, secret or input, and the
// lower-case method "get" is reported as "GET".
constexpr const char* validYAML = R"(id: weather
name: Weather
category: web-knowledge-services
description: Forecasts by city.
env:
  BASE_URL:
    default: https://api.example.com
secrets:
  API_KEY:
    scope: caller_byok
operations:
  - id: forecast
    name: Forecast
    description: Forecast for a city.
    action: read
    execution:
      method: get
      url: ${env.BASE_URL}/forecast
      headers:
        Authorization: Bearer ${secret.API_KEY}
      query:
        city: ${ input.city }
    input_schema:
      type: object
)";

// After a failed decode the EXPECT records the failure and an empty Manifest lets the test go on
// failing visibly instead of crashing.
Manifest validManifest() {
  auto manifest = DecodeManifest(validYAML, "service.yaml");
  EXPECT_TRUE(manifest) << manifest.error().message();
  return manifest ? *manifest : Manifest{};
}

// Success maps to "", so the tables can write "" for a manifest that passes.
std::string errorText(const ValidationResult& result) {
  return result.status ? "" : result.status.error().message();
}

// default_operation comes from the sole operation and visibility and approval take their defaults.
// The URL is reported as written, template unresolved, and the execution reference keeps its
// "{record_id}" placeholder.
TEST(ValidateManifest, TheValidManifestPassesAndReportsItsOperation) {
  ValidationResult result = ValidateManifest(validManifest());
  EXPECT_EQ(errorText(result), "");
  const ValidationReport& r = result.report;
  EXPECT_EQ(r.id, "weather");
  EXPECT_EQ(r.visibility, "private");
  EXPECT_EQ(r.approval_status, "draft");
  EXPECT_EQ(r.default_operation, "forecast");
  EXPECT_TRUE(r.warnings.empty());
  ASSERT_EQ(r.operations.size(), 1u);
  EXPECT_EQ(r.operations[0].method, "GET");
  EXPECT_EQ(r.operations[0].tool_id, "weather.forecast");
  EXPECT_EQ(r.operations[0].execution_ref, "dynamic_http_service:{record_id}#forecast");
  EXPECT_EQ(r.operations[0].url, "${env.BASE_URL}/forecast");
}

// With no secrets and the default private visibility, only the catalog rules fire, in the order
// validateCatalogFields checks them. No operation gives no operation messages.
TEST(ValidateManifest, TheEmptyManifestGivesFiveMessages) {
  ValidationResult result = ValidateManifest(Manifest{});
  EXPECT_EQ(errorText(result),
            "id is required\n"
            "name is required\n"
            "description is required\n"
            "category \"\" is not a valid Kelbrin category\n"
            "at least one operation is required");
  EXPECT_TRUE(result.report.operations.empty());
}

struct Mutation {
  const char* what;
  std::function<void(Manifest&)> change;
  // The message is compared against the whole joined error text, so a case whose change trips two
  // rules lists both, joined by a newline.
  const char* message;  // "" when the mutated manifest still passes
};

// Requires at least one operation; every case starts from validManifest, which has one.
OperationSpec& op0(Manifest& m) { return m.operations[0]; }

TEST(ValidateManifest, EachBrokenRuleGivesItsMessage) {
  // Each change is applied alone to a fresh valid manifest, so the expected text is exactly the
  // messages of that rule. Trimmed values pass (" web.search_v2 ", " Tarvel_Users ", " Invoke "),
  // while action messages quote the value untrimmed and method messages show it upper-cased.
  const Mutation cases[] = {
      {"id with colon", [](Manifest& m) { m.id = "my:svc"; },
       "id \"my:svc\" must be a lower-case owner-scoped slug without colon or slash"},
      {"id with slash", [](Manifest& m) { m.id = "team/svc"; },
       "id \"team/svc\" must be a lower-case owner-scoped slug without colon or slash"},
      {"id ending in a dot", [](Manifest& m) { m.id = "a."; },
       "id \"a.\" must be a lower-case owner-scoped slug without colon or slash"},
      {"id beginning with a dot", [](Manifest& m) { m.id = ".a"; },
       "id \".a\" must be a lower-case owner-scoped slug without colon or slash"},
      {"id in upper case", [](Manifest& m) { m.id = "Weather"; },
       "id \"Weather\" must be a lower-case owner-scoped slug without colon or slash"},
      {"one-letter id", [](Manifest& m) { m.id = "a"; }, ""},
      {"dotted id", [](Manifest& m) { m.id = " web.search_v2 "; }, ""},
      {"blank name", [](Manifest& m) { m.name = "  "; }, "name is required"},
      {"blank description", [](Manifest& m) { m.description = "\t"; }, "description is required"},
      {"category case", [](Manifest& m) { m.category = "Web-Knowledge-Services"; },
       "category \"Web-Knowledge-Services\" is not a valid Kelbrin category"},
      {"visibility", [](Manifest& m) { m.visibility = "secret"; },
       "visibility must be private, tarvel_users, or public"},
      {"visibility folded", [](Manifest& m) { m.visibility = " Tarvel_Users "; }, ""},
      {"approval", [](Manifest& m) { m.approval_status = "pending"; },
       "approval_status must be draft, approved, restricted, or disabled"},
      {"no operations", [](Manifest& m) { m.operations.clear(); },
       "at least one operation is required"},
      {"blank env name", [](Manifest& m) { m.env[" "] = EnvSpec{}; }, "env contains empty name"},
      {"env marked secret", [](Manifest& m) { m.env["BASE_URL"].secret = true; },
       "env.BASE_URL must not set secret=true; declare it under secrets"},
      {"blank secret name", [](Manifest& m) { m.secrets[""].scope = "caller_byok"; },
       "secrets contains empty name"},
      {"env and secret", [](Manifest& m) { m.secrets[" BASE_URL "].scope = "caller_byok"; },
       "BASE_URL is declared as both env and secret"},
      {"secret value", [](Manifest& m) { m.secrets["API_KEY"].value = "sk"; },
       "secrets.API_KEY must not contain raw value/default"},
      {"secret default", [](Manifest& m) { m.secrets["API_KEY"].default_ = "sk"; },
       "secrets.API_KEY must not contain raw value/default"},
      {"secret scope", [](Manifest& m) { m.secrets["API_KEY"].scope = "team"; },
       "secrets.API_KEY scope must be owner_managed, caller_byok, or platform_managed"},
      {"no operation id", [](Manifest& m) { op0(m).id = " "; }, "operations[0].id is required"},
      {"dotted operation id", [](Manifest& m) { op0(m).id = "fore.cast"; },
       "operations[0].id \"fore.cast\" must be a lower-case operation slug"},
      {"operation name", [](Manifest& m) { op0(m).name = ""; }, "operations[0].name is required"},
      {"operation description", [](Manifest& m) { op0(m).description = ""; },
       "operations[0].description is required"},
      {"empty action", [](Manifest& m) { op0(m).action = ""; },
       "operations[0].action \"\" is invalid"},
      {"unknown action", [](Manifest& m) { op0(m).action = " fetch "; },
       "operations[0].action \" fetch \" is invalid"},
      {"action in any case", [](Manifest& m) { op0(m).action = " Invoke "; }, ""},
      {"type in upper case", [](Manifest& m) { op0(m).execution.type = "HTTP"; },
       "operations[0].execution.type \"HTTP\" is not supported yet; use http"},
      {"method", [](Manifest& m) { op0(m).execution.method = "options"; },
       "operations[0].execution.method \"OPTIONS\" is not allowed"},
      {"no url", [](Manifest& m) { op0(m).execution.url = " "; },
       "operations[0].execution.url is required"},
      {"empty input schema", [](Manifest& m) { op0(m).input_schema = JSON::object(); },
       "operations[0].input_schema is required"},
      {"no input schema", [](Manifest& m) { op0(m).input_schema = JSON(); },
       "operations[0].input_schema is required"},
      {"host header", [](Manifest& m) { op0(m).execution.headers["host"] = "x"; },
       "operations[0].execution.headers contains forbidden header \"host\""},
      {"transfer-encoding header",
       [](Manifest& m) { op0(m).execution.headers["TRANSFER-ENCODING"] = "x"; },
       "operations[0].execution.headers contains forbidden header \"TRANSFER-ENCODING\""},
      {"templated header name", [](Manifest& m) { op0(m).execution.headers["X-${env.A}"] = "x"; },
       "operations[0].execution.headers references undeclared env \"A\"\n"
       "operations[0].execution.headers must use static header names"},
      {"two operations with one id", [](Manifest& m) { m.operations.push_back(m.operations[0]); },
       "operations[1].id \"forecast\" is duplicated"},
      {"three operations with one id",
       [](Manifest& m) {
         // Appending two copies makes operations 1 and 2 repeat the id of operation 0. Each repeat
         // gets its own message and the first occurrence gets none.
         m.operations.push_back(m.operations[0]);
         m.operations.push_back(m.operations[0]);
       },
       "operations[1].id \"forecast\" is duplicated\noperations[2].id \"forecast\" is duplicated"},
      {"default names no operation", [](Manifest& m) { m.default_operation = "nope"; },
       "default_operation \"nope\" does not match any operation"},
  };
  // Each case mutates its own copy, so the cases do not affect one another.
  for (const Mutation& mutation : cases) {
    Manifest m = validManifest();
    mutation.change(m);
    EXPECT_EQ(errorText(ValidateManifest(m)), mutation.message) << mutation.what;
  }
}

// Inserted as Z, A, M but reported as A, M, Z, because the messages follow the ascending order of
// the map's names.
TEST(ValidateManifest, MessagesOfOneMapComeInSortedNameOrder) {
  Manifest m = validManifest();
  m.env["Z"].secret = true;
  m.env["A"].secret = true;
  m.env["M"].secret = true;
  EXPECT_EQ(errorText(ValidateManifest(m)),
            "env.A must not set secret=true; declare it under secrets\n"
            "env.M must not set secret=true; declare it under secrets\n"
            "env.Z must not set secret=true; declare it under secrets");
}

TEST(ValidateManifest, ReportDefaultsAndNormalisedFields) {
  Manifest m = validManifest();
  // Trimmed and lower-cased in the report. The caller_byok secret keeps the public policy from
  // applying, so it still passes.
  m.visibility = " Public ";
  m.operations.push_back(m.operations[0]);
  m.operations[1].id = "history";
  ValidationResult result = ValidateManifest(m);
  EXPECT_EQ(errorText(result), "");
  EXPECT_EQ(result.report.visibility, "public");
  // Two operations and no named default leave the default empty instead of picking one.
  EXPECT_EQ(result.report.default_operation, "");  // two operations, none named

  // A blank operation id still leaves the operation in the report, and its tool id then falls back
  // to the service id alone.
  m.operations[1].id = "";
  result = ValidateManifest(m);
  EXPECT_EQ(errorText(result), "operations[1].id is required");
  ASSERT_EQ(result.report.operations.size(), 2u);  // listed also when it failed
  EXPECT_EQ(result.report.operations[1].tool_id, "weather");
}

TEST(ValidateManifest, URLRules) {
  struct Case {
    const char* url;
    const char* envDefault;  // default of env BASE, nullptr for none
    const char* message;
  };
  const Case cases[] = {
      {"http://api.example.com/x", nullptr,
       "operations[0].execution.url must use https by default, got http"},
      {"HTTP://api.example.com/x", nullptr, "operations[0].execution.url must use https"},
      {"ftp://api.example.com/x", nullptr, "operations[0].execution.url must use https"},
      {"api.example.com/x", nullptr,
       "operations[0].execution.url must be an absolute https URL or env template"},
      {"myhost:3000", nullptr,
       "operations[0].execution.url must be an absolute https URL or env template"},
      {"https://", nullptr,
       "operations[0].execution.url must be an absolute https URL or env template"},
      {"https://my_host!/x", nullptr, ""},
      {"https://api.example.com:8443/v1?q=1#f", nullptr, ""},
      {"${env.BASE}/x", "http://api.example.com",
       "operations[0].execution.url env BASE default must use https"},
      {"${ BASE }/x", "http://api.example.com",
       "operations[0].execution.url env BASE default must use https"},
      {"${BASE}/x", "https://api.example.com", ""},
      {"${BASE}/x", nullptr, ""},
      {"ftp://${BASE}/x", nullptr, ""},
  };
  for (const Case& c : cases) {
    Manifest m = validManifest();
    op0(m).execution.url = c.url;
    // BASE is declared in every case, so a template naming it never counts as undeclared; only its
    // default changes.
    m.env["BASE"] = EnvSpec{};
    if (c.envDefault) m.env["BASE"].default_ = JSON(c.envDefault);
    EXPECT_EQ(errorText(ValidateManifest(m)), c.message) << c.url;
  }
}

// A bare name resolves to a declared secret ("${API_KEY}") or env ("${BASE_URL}"), and input and
// context references need no declaration. "ENV." is not read as the env prefix. In "${a}${}" only
// "a" is reported and the empty reference adds nothing.
TEST(ValidateManifest, ReferenceRules) {
  struct Case {
    const char* where;  // url, header, query or body
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"url", "https://x/${input.path}/${context.account_id}", ""},
      {"header", "${secret.MISSING}",
       "operations[0].execution.headers references undeclared secret \"MISSING\""},
      {"header", "${API_KEY}", ""},
      {"header", "${BASE_URL}", ""},
      {"query", "${env.NOPE}", "operations[0].execution.query references undeclared env \"NOPE\""},
      {"query", "${ENV.X}",
       "operations[0].execution.query references undeclared template variable \"ENV.X\""},
      {"body", "${who}",
       "operations[0].execution.body_template references undeclared template variable \"who\""},
      {"url", "https://x/${a}${}",
       "operations[0].execution.url references undeclared template variable \"a\""},
  };
  for (const Case& c : cases) {
    Manifest m = validManifest();
    ExecutionSpec& e = op0(m).execution;
    // Exactly one field gets the extra text per case, named by where.
    if (std::string_view(c.where) == "url") e.url = c.text;
    if (std::string_view(c.where) == "header") e.headers["X-Extra"] = c.text;
    if (std::string_view(c.where) == "query") e.query["extra"] = c.text;
    if (std::string_view(c.where) == "body") e.body_template["extra"] = c.text;
    EXPECT_EQ(errorText(ValidateManifest(m)), c.message) << c.where << " " << c.text;
  }
}

// Object members are visited in key order, so "a" and its nested values come before "z". Keys are
// scanned as well as values ("${k}"), array elements in order, numbers, booleans and nulls
// skipped, and each reference gives one message.
TEST(ValidateManifest, ReferencesAreGatheredFromKeysAndNestedValuesInKeyOrder) {
  Manifest m = validManifest();
  op0(m).execution.body_template =
      *parseJSON(R"({"z":"${z}","a":{"${k}":[1,true,null,"${v1}",{"deep":"${v2}"}]},"n":5})");
  EXPECT_EQ(errorText(ValidateManifest(m)),
            "operations[0].execution.body_template references undeclared template variable \"k\"\n"
            "operations[0].execution.body_template references undeclared template variable \"v1\"\n"
            "operations[0].execution.body_template references undeclared template variable \"v2\"\n"
            "operations[0].execution.body_template references undeclared template variable \"z\"");
}

// The one string sits 9000 arrays deep, and the test expects the reference gatherer to reach it
// and report it.
TEST(ValidateManifest, AReferenceInADeeplyNestedBodyIsFound) {
  Manifest m = validManifest();
  JSON body = "${deep}";
  // Each pass wraps the previous value in a one-element array.
  for (int i = 0; i < 9000; ++i) body = JSON::array({std::move(body)});
  op0(m).execution.body_template = JSON::object();
  op0(m).execution.body_template["x"] = std::move(body);
  EXPECT_EQ(errorText(ValidateManifest(m)),
            "operations[0].execution.body_template references undeclared template variable "
            "\"deep\"");
}

TEST(ValidateManifest, PublicPolicyCombinations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const char* const creditsMessage =
      "public owner-managed services must set positive pricing.credits";
  const char* const costMessage =
      "public owner-managed services require policy.owner_accepted_upstream_cost=true";
  const char* const limitMessage =
      "public owner-managed services require a rate limit or invocation cap";
  struct Case {
    const char* what;
    const char* scope;  // of the one secret; nullptr for no secret at all
    std::optional<double> credits;
    bool accepted;
    const char* rateLimit;
    std::int64_t dailyCap;
    std::string message;
  };
  // A blank scope counts as owner-managed, so most cases here exercise the policy. A daily cap of
  // 1 stands in for a blank rate limit, while zero, negative, NaN and infinite credits all give
  // the credits message.
  const Case cases[] = {
      {"no secrets", nullptr, std::nullopt, false, "", 0, ""},
      {"caller byok", "caller_byok", std::nullopt, false, "", 0, ""},
      {"platform managed", " Platform_Managed ", std::nullopt, false, "", 0, ""},
      {"owner managed, nothing set", "", std::nullopt, false, "", 0,
       std::string(creditsMessage) + "\n" + costMessage + "\n" + limitMessage},
      {"owner managed, all set", "owner_managed", 1.5, true, "20/minute", 0, ""},
      {"a daily cap instead of a rate limit", "", 2, true, " ", 1, ""},
      {"zero credits", "", 0, true, "20/minute", 0, creditsMessage},
      {"negative credits", "", -1, true, "20/minute", 0, creditsMessage},
      {"NaN credits", "", nan, true, "20/minute", 0, creditsMessage},
      {"infinite credits", "", inf, true, "20/minute", 0, creditsMessage},
      {"no cost acceptance", "", 1, false, "20/minute", 0, costMessage},
      {"blank rate limit", "", 1, true, "  ", 0, limitMessage},
  };
  for (const Case& c : cases) {
    Manifest m = validManifest();
    m.visibility = "public";
    // The valid manifest's own secret and its Authorization header are removed so that the only
    // secret is the one the case adds, and no undeclared secret reference appears.
    m.secrets.clear();
    op0(m).execution.headers = JSON();
    // A null scope pointer leaves the manifest without secrets, which switches the public policy
    // off.
    if (c.scope) m.secrets["TOKEN"].scope = c.scope;
    m.pricing.credits = c.credits;
    m.policy.owner_accepted_upstream_cost = c.accepted;
    m.policy.per_caller_rate_limit = c.rateLimit;
    // The monthly cap keeps its default, so only the daily cap can satisfy the limit rule.
    m.policy.daily_invocation_cap = c.dailyCap;
    ValidationResult result = ValidateManifest(m);
    EXPECT_EQ(errorText(result), c.message) << c.what;
    EXPECT_TRUE(result.report.warnings.empty()) << c.what;  // public: never the warning
  }
}

TEST(ValidateManifest, PrivateOwnerManagedSecretsWarnUntilCostIsAccepted) {
  Manifest m = validManifest();
  // A blank scope makes the secret owner-managed; the manifest stays private and passes but warns.
  m.secrets["API_KEY"].scope = "";
  ValidationResult result = ValidateManifest(m);
  EXPECT_EQ(errorText(result), "");
  EXPECT_EQ(result.report.warnings,
            std::vector<std::string>{"owner-managed upstream secrets should set pricing, quota, "
                                     "and owner cost acceptance before public publish"});
  // Accepting the cost alone clears the warning, without pricing or a limit.
  m.policy.owner_accepted_upstream_cost = true;
  EXPECT_TRUE(ValidateManifest(m).report.warnings.empty());
}

TEST(ValidateManifestBytes, FillsTheDigestAlsoWhenRulesFail) {
  // "id: Bad" decodes, so the digest and the id are filled even though the rules fail.
  ValidationResult result = ValidateManifestBytes("id: Bad\n", "service.yaml");
  EXPECT_FALSE(result.status);
  EXPECT_EQ(result.report.manifest_sha256,
            "49636f718c60e69d057accf23de4c1fcadc64ea465ec49761b2fb3a4bdc71a1a");
  EXPECT_EQ(result.report.id, "Bad");

  // "{" does not decode, so the report stays empty, without a digest.
  ValidationResult broken = ValidateManifestBytes("{", "service.json");
  ASSERT_FALSE(broken.status);
  // rfind from position 0 returning 0 tests that the message begins with the prefix.
  EXPECT_EQ(broken.status.error().message().rfind("decode JSON manifest: ", 0), 0u);
  EXPECT_EQ(broken.report.manifest_sha256, "");
}

// Validating a text hands each operation to the checks as it is read and
// keeps none; the answer must be the one of the decoded manifest, also when
// the configuration and the service id come after the operations, and when
// a JSON text is read a second time through its tree.
TEST(ValidateManifestBytes, AnswersAsTheDecodedManifestDoes) {
  // The configuration and the service id follow the operations, so the operations are handed on
  // before env, secrets and id are read. Bare "${PLAIN}" resolves to a declared env and
  // "${input.s}" needs no declaration, while "${secret.GONE}" and "${env.NOPE}" are undeclared.
  const std::string lateConfigYAML = R"(operations:
  - id: first
    name: First
    description: One.
    action: read
    execution:
      url: ${env.BASE_URL}/a
      headers: {X-Key: "${secret.KEY}", X-Gone: "${secret.GONE}"}
      query: {q: "${PLAIN}", r: "${env.NOPE}", s: "${input.s}"}
    input_schema: {type: object}
  - id: first
    name: Again
    description: Two.
    action: nonsense
    execution: {url: "${env.BASE_URL}/b", body_template: {k: "${UNKNOWN}"}}
id: late
name: Late
category: web-knowledge-services
description: Configuration after the operations.
default_operation: missing
env:
  BASE_URL: {default: "http://insecure.example.com"}
  PLAIN: {}
secrets:
  KEY: {scope: caller_byok}
)";
  // The same late order in JSON, where every reference resolves, so it passes.
  const std::string lateConfigJSON = R"({"operations": [
    {"id": "one", "name": "One", "description": "d", "action": "read",
     "execution": {"url": "${env.HOST}/x", "headers": {"A": "${secret.S}"}},
     "input_schema": {"type": "object"}}],
   "id": "late", "name": "Late", "category": "web-knowledge-services", "description": "d",
   "env": {"HOST": {"default": "https://h.example.com"}}, "secrets": {"S": {}}})";
  // Two members fill the operations (letter case aside): the text is read
  // again through the tree, where the last one wins.
  const std::string twiceJSON = R"({"id": "svc", "name": "S", "category": "web-knowledge-services",
   "description": "d",
   "operations": [{"id": "a", "name": "A", "description": "d", "action": "read",
                   "execution": {"url": "https://a.example.com"}, "input_schema": {"t": 1}},
                  {"id": "b"}],
   "Operations": [{"id": "c", "name": "C", "description": "d", "action": "read",
                   "execution": {"url": "https://c.example.com"}, "input_schema": {"t": 1}}]})";
  // A member repeated inside the second operation stops the scan after the
  // first was handed on.
  const std::string repeatedInsideJSON = R"({"id": "svc", "name": "S",
   "category": "web-knowledge-services", "description": "d",
   "operations": [{"id": "a", "name": "A", "description": "d", "action": "read",
                   "execution": {"url": "https://a.example.com"}, "input_schema": {"t": 1}},
                  {"id": "b", "id": "b2", "name": "B", "description": "d", "action": "read",
                   "execution": {"url": "ftp://b.example.com"}, "input_schema": {"t": 1}}]})";
  // The file names choose the decoder: YAML for service.yaml, JSON for service.json.
  const std::pair<std::string, const char*> cases[] = {
      {lateConfigYAML, "service.yaml"}, {lateConfigJSON, "service.json"},
      {twiceJSON, "service.json"},      {repeatedInsideJSON, "service.json"},
      {validYAML, "service.yaml"},
  };
  // Each text is validated both ways and the error texts and the reports must match.
  for (const auto& [text, name] : cases) {
    SCOPED_TRACE(text);
    auto decoded = DecodeManifest(text, name);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ValidationResult whole = ValidateManifest(*decoded);
    ValidationResult streamed = ValidateManifestBytes(text, name);
    EXPECT_EQ(errorText(streamed), errorText(whole));
    // Only the byte path sets the digest, so it is cleared before the reports are compared.
    streamed.report.manifest_sha256.clear();
    // Comparing the JSON encodings compares every report field at once, warnings and operations
    // included.
    EXPECT_EQ(*encodeJSON(streamed.report), *encodeJSON(whole.report));
  }

  ValidationResult late = ValidateManifestBytes(lateConfigYAML, "service.yaml");
  // Messages are grouped per operation in index order. The duplicate id comes after operation 1's
  // own messages, and the default-operation check comes last.
  EXPECT_EQ(errorText(late),
            "operations[0].execution.url env BASE_URL default must use https\n"
            "operations[0].execution.headers references undeclared secret \"GONE\"\n"
            "operations[0].execution.query references undeclared env \"NOPE\"\n"
            "operations[1].action \"nonsense\" is invalid\n"
            "operations[1].execution.url env BASE_URL default must use https\n"
            "operations[1].input_schema is required\n"
            "operations[1].execution.body_template references undeclared template variable "
            "\"UNKNOWN\"\n"
            "operations[1].id \"first\" is duplicated\n"
            "default_operation \"missing\" does not match any operation");
  ASSERT_EQ(late.report.operations.size(), 2u);
  // The service id written after the operations still prefixes the tool id.
  EXPECT_EQ(late.report.operations[1].tool_id, "late.first");
  EXPECT_EQ(errorText(ValidateManifestBytes(lateConfigJSON, "service.json")), "");
  ValidationResult twice = ValidateManifestBytes(twiceJSON, "service.json");
  // Only the operation "c" remains; "a" and "b" from the other member are gone.
  ASSERT_EQ(twice.report.operations.size(), 1u);
  EXPECT_EQ(twice.report.operations[0].id, "c");
  ValidationResult repeated = ValidateManifestBytes(repeatedInsideJSON, "service.json");
  // Both operations are listed, and the second carries the later of its two ids.
  ASSERT_EQ(repeated.report.operations.size(), 2u);
  EXPECT_EQ(repeated.report.operations[1].id, "b2");
}

// "1e-400" rounds to zero and is accepted, while "1e400" overflows and is rejected. "5." and ".5"
// are numbers but "." alone is not, and a leading space or any trailing character gives nothing.
TEST(ParseCreditsText, AcceptsDecimalNumbersOnly) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"5", 5},         {"0", 0},      {"-2", -2},    {"+1.5", 1.5}, {".5", 0.5},
      {"5.", 5},        {"1e3", 1000}, {"1e-400", 0}, {"inf", {}},   {"nan", {}},
      {"Infinity", {}}, {"1e400", {}}, {"5x", {}},    {" 5", {}},    {"", {}},
      {"0x10", {}},     {"1_000", {}}, {".", {}},     {"1e", {}},    {"--1", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parseCreditsText(text), expected) << text;
  }
}

}  // namespace
}  // namespace orvanta::dynamicservice
