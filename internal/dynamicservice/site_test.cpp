/*
 * Tests the site manifest: decoding by file name, SiteManifestURL and the host-derived id, the
 * compiler's id and URL steps, the pricing and visibility rules, YAML values the JSON writer
 * refuses, file resolution order, and the encoded starter shape. site decodes a JSON text as
 * kelbrin.json, options builds compile options, and compileError returns a compilation's error
 * message, or an empty string when it succeeds.
 */
#include "internal/dynamicservice/site.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "internal/dynamicservice/validate.h"
#include "internal/support/files.h"
#include "internal/testsupport/temp_dir.h"
#include "internal/testsupport/testdata_path.h"

namespace orvanta::dynamicservice {
namespace {

using orvanta::testing::TempDir;
using orvanta::testing::testdataPath;

SiteManifest site(std::string_view json) {
  auto decoded = DecodeSiteManifest(json, "kelbrin.json");
  EXPECT_TRUE(decoded) << decoded.error().message();
  // A decode failure is reported and an empty manifest returned, so the calling test goes on and
  // fails on its own checks.
  return decoded ? *decoded : SiteManifest{};
}

// One service at /api/run and nothing else: a site that compiles.
constexpr const char* minimalSite =
    R"({"name":"Shop","description":"Buy.","services":[{"id":"run","name":"Run",)"
    R"("description":"Run it.","path":"/api/run","input_schema":{"type":"object"}}]})";

SiteCompileOptions options(std::string base, std::string visibility = "") {
  SiteCompileOptions o;
  o.BaseURL = std::move(base);
  o.Visibility = std::move(visibility);
  return o;
}

std::string compileError(const SiteManifest& s, SiteCompileOptions o = options("https://shop")) {
  auto compiled = CompileSiteManifest(s, o);
  return compiled ? "" : compiled.error().message();
}

TEST(CompileSiteManifest, MatchesTheGoldenManifest) {
  auto loaded = LoadSiteManifestFile(testdataPath("internal/dynamicservice", "site"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->path, testdataPath("internal/dynamicservice", "site") + "/kelbrin.json");
  // SiteManifestURL drops the base URL's path and query, the manifest URL is trimmed into the
  // metadata, and the blank visibility leaves the site's own in place.
  auto compiled = CompileSiteManifest(loaded->manifest,
                                      {"https://Shop.Example:8443/docs?x=1",
                                       " https://shop.example/.well-known/kelbrin.json ", ""});
  ASSERT_TRUE(compiled) << compiled.error().message();
  EXPECT_EQ(compiled->bytes,
            *readWholeFile(testdataPath("internal/dynamicservice", "compiled_site.json")));
  EXPECT_EQ(compiled->manifest.operations[0].id, "post_api_run");
}

TEST(SiteManifestURL, BaseAndManifestURLs) {
  struct Case {
    const char* url;
    const char* base;
    const char* manifest;
  };
  // The host keeps its case and port in the base, and the scheme is lower-cased; user info, query
  // and fragment survive only when the URL already names the well-known path.
  const Case cases[] = {
      {"shop", "https://shop", "https://shop/.well-known/kelbrin.json"},
      {" http://Shop:8080/docs?x=1 ", "http://Shop:8080",
       "http://Shop:8080/.well-known/kelbrin.json"},
      {"https://u@shop/a/.well-known/kelbrin.json?v=2#f", "https://shop",
       "https://u@shop/a/.well-known/kelbrin.json?v=2#f"},
      {"HTTPS://my_shop!/", "https://my_shop!", "https://my_shop!/.well-known/kelbrin.json"},
  };
  for (const Case& c : cases) {
    auto urls = SiteManifestURL(c.url);
    ASSERT_TRUE(urls) << c.url << ": " << urls.error().message();
    EXPECT_EQ(urls->baseURL, c.base) << c.url;
    EXPECT_EQ(urls->manifestURL, c.manifest) << c.url;
  }
  const std::pair<const char*, const char*> failures[] = {
      {"ftp://x", "site URL must be http or https"},
      {"myhost:3000", "site URL must be http or https"},
      {"https://", "site URL host is required"},
      {"", "site URL host is required"},
      {"https://a b", "parse \"https://a b\": invalid character \" \" in host name"},
  };
  for (const auto& [url, message] : failures) {
    auto urls = SiteManifestURL(url);
    ASSERT_FALSE(urls) << url;
    EXPECT_EQ(urls.error().message(), message);
  }
}

TEST(SiteServiceIDFromURL, MakesASlugOfTheHostName) {
  // Without a scheme the text has no host, which gives site.external; a host such as !! whose
  // characters all fall outside the slug class trims to nothing and also gives site.external.
  const std::pair<const char*, const char*> cases[] = {
      {"https://Shop.Web:8443/x", "site.shop.web"},
      {"https://my_shop!/", "site.my_shop"},
      {"shop.example", "site.external"},
      {"https:///x", "site.external"},
      {"::bad", "site.external"},
      {"https://[::1]:80/", "site.1"},
      {"https://!!/", "site.external"},
  };
  for (const auto& [url, id] : cases) EXPECT_EQ(SiteServiceIDFromURL(url), id) << url;
}

TEST(SiteCompilerSteps, OperationIDsAndURLs) {
  // An empty method adds no prefix, dots stay in ids, a full URL contributes only its path, and
  // non-ASCII bytes become underscores.
  const std::tuple<const char*, const char*, const char*> ids[] = {
      {"POST", "/api/run", "post_api_run"},
      {"get", "/get_items", "get_items"},
      {"", "/", "invoke"},
      {"", "/v1.2/run", "v1.2_run"},
      {"put", "https://x.example/A/B?q=1", "put_a_b"},
      {"", " /Über Größe/ ", "ber_gr_e"},
  };
  for (const auto& [method, path, id] : ids) {
    EXPECT_EQ(siteOperationIDFromPath(method, path), id) << method << " " << path;
  }
  const std::tuple<const char*, const char*, const char*> joins[] = {
      {"${B}", "api//x/../y/", "${B}/api/y"},
      {"${B}", "/", "${B}/"},
      {"${B}", "", "${B}/"},
      {"https://s//", "../a?b#c/./d", "https://s/a?b#c/d"},
  };
  for (const auto& [base, path, url] : joins) EXPECT_EQ(joinSiteURL(base, path), url) << path;
  EXPECT_EQ(normalizeSiteLink("https://s", ""), "https://s");
  EXPECT_EQ(normalizeSiteLink("https://s", " docs/start "), "https://s/docs/start");
  EXPECT_EQ(normalizeSiteLink("https://s", "http://other/x"), "http://other/x");
}

TEST(CompileSiteManifest, StopsAtTheFirstFailure) {
  // Each case fails at a later step of the compiler: protocol (compared case-sensitively),
  // provider, shared pricing, a blank path reported under the id made from post and nothing, and
  // finally validation of an undeclared secret reference.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"protocol":"TARVEL-SITE.V1"})", "unsupported site protocol \"TARVEL-SITE.V1\""},
      {R"({"auth":{"provider":"google"}})", "auth.provider must be orvanta or none"},
      {R"({"services":[{"path":"/a","pricing":{"credits":2}},{"path":"/b","pricing":{"credits":3}}]})",
       "site protocol v1 requires one shared pricing.credits value across services"},
      {R"({"services":[{"method":"get","path":"/items"},{"method":"post","path":" "}]})",
       "services.post_invoke.path is required"},
      {R"({"name":"n","description":"d","services":[{"id":"a","name":"A","description":"d",)"
       R"("path":"/v1.2","headers":{"Authorization":"${secret.API_KEY}"},)"
       R"("input_schema":{"type":"object"}}]})",
       "operations[0].execution.headers references undeclared secret \"API_KEY\""},
  };
  for (const auto& [json, message] : cases) EXPECT_EQ(compileError(site(json)), message) << json;
  // An empty base URL fails before anything in the manifest is looked at.
  EXPECT_EQ(compileError(site(minimalSite), options("")), "site URL host is required");
}

TEST(CompileSiteManifest, ProviderNoneAddsNoAliasesButKeepsTheHeader) {
  SiteManifest s = site(minimalSite);
  // The provider is trimmed and lower-cased, so " NONE " counts as none.
  s.auth.provider = " NONE ";
  s.aliases = {"a"};
  auto compiled = CompileSiteManifest(s, options("https://shop"));
  ASSERT_TRUE(compiled) << compiled.error().message();
  EXPECT_EQ(compiled->manifest.aliases, std::vector<std::string>{"a"});
  EXPECT_EQ(compiled->manifest.tags, std::vector<std::string>{"tarvel_site"});
  EXPECT_EQ(compiled->manifest.metadata["auth_provider"], "none");
  EXPECT_EQ(compiled->manifest.operations[0].execution.headers["X-Tarvel-Auth-Provider"],
            "orvanta");
  EXPECT_EQ(compiled->manifest.default_operation, "run");
}

TEST(CompileSiteManifest, PricingAndVisibility) {
  SiteManifest s = site(minimalSite);
  s.pricing.mode = "per_request";
  s.services[0].pricing.credits = 9;
  auto compiled = CompileSiteManifest(s, options("https://shop"));
  ASSERT_TRUE(compiled) << compiled.error().message();
  EXPECT_EQ(compiled->manifest.pricing.mode, "per_request");
  // The non-blank site mode makes sitePricing return the site's pricing as is, so the service's 9
  // credits are not used.
  EXPECT_FALSE(compiled->manifest.pricing.credits);  // the site's own pricing wins

  // Public visibility brings three validation failures joined by newlines into one message;
  // setting credits, accepting the upstream cost and setting a monthly cap clears all of them.
  EXPECT_EQ(compileError(s, options("https://shop", " Public ")),
            "public owner-managed services must set positive pricing.credits\n"
            "public owner-managed services require policy.owner_accepted_upstream_cost=true\n"
            "public owner-managed services require a rate limit or invocation cap");
  s.pricing.credits = 1;
  s.policy.owner_accepted_upstream_cost = true;
  s.policy.monthly_invocation_cap = 10;
  EXPECT_EQ(compileError(s, options("https://shop", "public")), "");
}

TEST(CompileSiteManifest, AnHTTPSiteHasNoDefaultAndAnEmptyIDIsMadeFromThePath) {
  SiteManifest s = site(minimalSite);
  s.services[0].id = "";
  // A header that names TARVEL_SITE_SIGNING_SECRET still lets the manifest compile.
  s.services[0].headers = JSON{{"X-Key", "${TARVEL_SITE_SIGNING_SECRET}"}};
  auto compiled = CompileSiteManifest(s, options("http://shop.local:3000"));
  ASSERT_TRUE(compiled) << compiled.error().message();
  EXPECT_FALSE(compiled->manifest.env.at("TARVEL_SITE_BASE_URL").default_);
  EXPECT_EQ(compiled->manifest.id, "site.shop.local");
  EXPECT_EQ(compiled->manifest.default_operation, "");
  // The default operation stays empty because the service id is empty, while validation reports
  // the derived api_run, which has no prefix because there is no method.
  EXPECT_EQ(ValidateManifest(compiled->manifest).report.default_operation, "api_run");
  EXPECT_EQ(compiled->manifest.metadata["web_open_url"], "http://shop.local:3000");

  s.services[0].path = "http://shop.local:3000/api/run";
  // An absolute http path is used as written and then fails validation's https rule, even though
  // the http base itself was accepted.
  EXPECT_EQ(compileError(s, options("http://shop.local:3000")),
            "operations[0].execution.url must use https by default, got http");
}

// A YAML mapping with a key that is not a text (a plain 1, true or ~) has no
// JSON form, so the compiled manifest cannot be written; a quoted key can.
TEST(CompileSiteManifest, AYAMLMapWithKeysThatAreNotTextsFailsTheWriter) {
  const std::string services =
      "services: [{id: run, name: Run, description: Run it., path: /api/run,\n"
      "     input_schema: {type: object}";
  // Keys that are not texts under metadata, version or body_template fail the writer; quoted and
  // !!str keys count as texts, and the last case compiles with no error.
  const std::pair<std::string, std::string> cases[] = {
      {"metadata: {x: {1: a}}\n" + services + "}]\n",
       "json: unsupported value: a map whose keys are not all texts"},
      {"metadata: {x: [{true: a}]}\n" + services + "}]\n",
       "json: unsupported value: a map whose keys are not all texts"},
      {"version: {~: a, b: c}\n" + services + "}]\n",
       "json: unsupported value: a map whose keys are not all texts"},
      {services + ", body_template: {a: {2.5: x}}}]\n",
       "json: unsupported value: a map whose keys are not all texts"},
      {"metadata: {x: {'1': a, !!str 2: b}, 3: c}\nversion: {'4': d}\n" + services + "}]\n", ""},
  };
  for (const auto& [yaml, message] : cases) {
    // Every case decodes; a failure comes only when the compiled manifest is written.
    auto decoded = DecodeSiteManifest("name: Shop\ndescription: Buy.\n" + yaml, "kelbrin.yaml");
    ASSERT_TRUE(decoded) << yaml << decoded.error().message();
    EXPECT_EQ(compileError(*decoded), message) << yaml;
  }
}

TEST(SiteManifestFiles, ResolveAndDecodeByName) {
  TempDir dir;
  // Each file written outranks the ones before it, so the file found changes step by step: yml,
  // then yaml, then json, then .well-known/kelbrin.json.
  ASSERT_TRUE(writeFileAtomic(dir / "kelbrin.yml", "name: yml\n", 0644));
  EXPECT_EQ(*ResolveSiteManifestPath(dir.path()), dir / "kelbrin.yml");
  ASSERT_TRUE(writeFileAtomic(dir / "kelbrin.yaml", "name: yaml\n", 0644));
  EXPECT_EQ(LoadSiteManifestFile(dir.path())->manifest.name, "yaml");
  // The JSON decoder matches the key NAME to name, as the expected value shows.
  ASSERT_TRUE(writeFileAtomic(dir / "kelbrin.json", R"({"NAME":"json"})", 0644));
  EXPECT_EQ(LoadSiteManifestFile(dir.path())->manifest.name, "json");
  ASSERT_EQ(::mkdir((dir / ".well-known").c_str(), 0755), 0);
  ASSERT_TRUE(writeFileAtomic(dir / ".well-known/kelbrin.json", R"({"name":"wk"})", 0644));
  EXPECT_EQ(LoadSiteManifestFile(dir.path())->manifest.name, "wk");

  EXPECT_EQ(ResolveSiteManifestPath(" ").error().message(), "site manifest path is required");
  ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0755), 0);
  EXPECT_EQ(
      ResolveSiteManifestPath(dir / "empty").error().message(),
      "directory " + dir / "empty" + " does not contain .well-known/kelbrin.json or kelbrin.yaml");
  // A name without a YAML extension decodes as JSON, so the YAML text in site.txt fails as JSON.
  EXPECT_EQ(DecodeSiteManifest("name: x", "site.txt")
                .error()
                .message()
                .rfind("decode JSON site manifest: ", 0),
            0u);
  EXPECT_EQ(DecodeSiteManifest("name: [x]", "Site.YML").error().message(),
            "decode YAML site manifest: yaml: line 1: cannot read !!seq as a text");
  EXPECT_EQ(SiteManifestSHA256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SiteManifestJSON, TheStarterShapeWritesNestedRecordsAsObjects) {
  SiteManifest s;
  s.protocol = "tarvel-site.v1";
  s.name = "n";
  s.services.resize(1);
  auto text = encodeSiteManifest(s);
  ASSERT_TRUE(text);
  // Empty omitEmpty fields are left out while plain fields stay, so description, the empty service
  // texts and a null input_schema are written, and each nested record is written as an empty
  // object.
  EXPECT_EQ(*text, R"({"protocol":"tarvel-site.v1","name":"n","description":"","auth":{},"web":{},)"
                   R"("pricing":{},"services":[{"id":"","name":"","description":"","path":"",)"
                   R"("input_schema":null,"pricing":{}}],"policy":{}})");
}

}  // namespace
}  // namespace orvanta::dynamicservice
