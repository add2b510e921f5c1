/*
 * Compiles a site manifest into a validated service manifest. CompileSiteManifest normalises the
 * caller's site URL with SiteManifestURL and checks the protocol and auth provider. It then fills
 * the manifest, takes pricing from sitePricing, and builds one HTTP operation per site service
 * with siteServiceOperation, each starting from the same fixed context headers and with its URL
 * written against the ${TARVEL_SITE_BASE_URL} reference that names the env entry the compiler
 * declares. The manifest is encoded to compact JSON before it is validated, and the first error at
 * any step is returned.
 */
#include <cmath>

#include "internal/dynamicservice/paths.h"
#include "internal/dynamicservice/patterns.h"
#include "internal/dynamicservice/site.h"
#include "internal/dynamicservice/url.h"
#include "internal/dynamicservice/validate.h"
#include "internal/foundation/types.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

constexpr std::string_view wellKnownPath = "/.well-known/kelbrin.json";
constexpr const char* siteSecretName = "TARVEL_SITE_SIGNING_SECRET";
constexpr const char* siteBaseName = "TARVEL_SITE_BASE_URL";

bool isAbsoluteHTTP(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

std::string trimChars(std::string_view text, std::string_view cut) {
  const std::size_t first = text.find_first_not_of(cut);
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(cut);
  return std::string(text.substr(first, last - first + 1));
}

// One level of copy is what the compiler promises; a full copy without
// recursion costs nothing more and keeps deep values off the stack.
std::vector<ExampleSpec> copyExamples(const std::vector<ExampleSpec>& examples) {
  std::vector<ExampleSpec> copies;
  copies.reserve(examples.size());
  for (const ExampleSpec& example : examples) {
    copies.push_back(ExampleSpec{example.title, example.description, copyJSON(example.input)});
  }
  return copies;
}

JSON copySchema(const JSON& schema) {
  // An absent or empty schema becomes null, which is how a missing input_schema is written.
  if (schema.is_null() || schema.empty()) return JSON();
  return copyJSON(schema);
}

JSON contextHeaders() {
  // The ${context.*} values are references, and the auth-provider header stays orvanta even when
  // the site's provider is none.
  JSON headers = JSON::object();
  headers["X-Tarvel-Service-ID"] = "${context.service_id}";
  headers["X-Tarvel-Operation-ID"] = "${context.operation_id}";
  headers["X-Tarvel-Caller-Account-ID"] = "${context.account_id}";
  headers["X-Tarvel-Owner-Account-ID"] = "${context.owner_account_id}";
  headers["X-Tarvel-Source-Type"] = "tarvel_site";
  headers["X-Tarvel-Auth-Provider"] = "orvanta";
  headers["X-Tarvel-Context-Version"] = "1";
  return headers;
}

Result<OperationSpec> siteServiceOperation(const SiteServiceSpec& service) {
  OperationSpec op;
  op.id = trimSpace(service.id);
  // A missing id is made from the raw method and path before the method gets its POST default, so
  // a service with no method at /api/run gets api_run.
  if (op.id.empty()) op.id = siteOperationIDFromPath(service.method, service.path);
  const std::string path = trimSpace(service.path);
  // The id is made first so the error can name the service; method post with a blank path reports
  // services.post_invoke.path.
  if (path.empty()) return Error("services." + op.id + ".path is required");
  op.name = trimSpace(service.name);
  op.description = trimSpace(service.description);
  op.action = foundation::NormalizeAction(service.action);
  // NormalizeAction gives empty for anything that is not an action word, and that case falls back
  // to invoke.
  if (op.action.empty()) op.action = "invoke";
  op.execution.type = "http";
  op.execution.method = toUpperAscii(trimSpace(service.method));
  if (op.execution.method.empty()) op.execution.method = "POST";
  op.execution.url =
      isAbsoluteHTTP(path) ? path : joinSiteURL("${" + std::string(siteBaseName) + "}", path);
  op.execution.headers = contextHeaders();
  if (service.headers.is_object()) {
    // The site's own headers are applied after the fixed ones, so a key they share takes the
    // site's value; headers that are not an object are ignored.
    for (auto it = service.headers.begin(); it != service.headers.end(); ++it) {
      op.execution.headers[it.key()] = copyJSON(it.value());
    }
  }
  op.execution.query = copyJSON(service.query);
  op.execution.body_template = copyJSON(service.body_template);
  op.input_schema = copySchema(service.input_schema);
  op.output_schema = copySchema(service.output_schema);
  op.examples = copyExamples(service.examples);
  op.aliases = cleanStrings(service.aliases);
  op.tags = cleanStrings(service.tags);
  return op;
}

JSON siteMetadata(const SiteManifest& site, const std::string& baseURL,
                  const SiteCompileOptions& options, const std::string& provider,
                  const std::string& protocol) {
  // The site's metadata is copied only when it is an object, and the fixed keys below then
  // overwrite any keys of the same name that the site set.
  JSON metadata = site.metadata.is_object() ? copyJSON(site.metadata) : JSON::object();
  metadata["source_type"] = "tarvel_site";
  metadata["site_url"] = baseURL;
  metadata["manifest_url"] = trimSpace(options.ManifestURL);
  metadata["auth_provider"] = provider;
  metadata["protocol"] = protocol;
  metadata["web_open_url"] = normalizeSiteLink(baseURL, site.web.open_url);
  if (!site.web.description.empty()) metadata["web_description"] = trimSpace(site.web.description);
  return metadata;
}

std::vector<std::string> withExtra(std::vector<std::string> texts,
                                   std::initializer_list<const char*> extra) {
  for (const char* text : extra) texts.emplace_back(text);
  // The extras pass through cleanStrings together with the texts, so an extra that is already
  // present is not repeated.
  return cleanStrings(texts);
}

SecretSpec siteSigningSecretSpec() {
  SecretSpec secret;
  secret.required = true;
  secret.scope = "owner_managed";
  secret.description =
      "Per-site HMAC secret used by the Kelbrin gateway to sign paid/authenticated site "
      "invocations. It is generated locally by `tarvel sites init` or once by `tarvel sites "
      "publish`; it must never be placed in /.well-known/kelbrin.json.";
  return secret;
}

}  // namespace

Result<SiteURLs> SiteManifestURL(std::string_view siteURL) {
  const std::string trimmed = trimSpace(siteURL);
  ORV_ASSIGN_OR_RETURN(ParsedURL url, parseURL(trimmed));
  if (url.scheme.empty()) {
    ORV_ASSIGN_OR_RETURN(url, parseURL("https://" + trimmed));
  }
  if (url.scheme != "https" && url.scheme != "http") return Error("site URL must be http or https");
  if (url.host.empty()) return Error("site URL host is required");
  SiteURLs urls;
  urls.baseURL = url.scheme + "://" + url.host;
  // A URL that already points at the well-known path is kept whole, with its user info, query and
  // fragment; any other URL gets the well-known path added to its base.
  urls.manifestURL = url.path.ends_with(wellKnownPath) ? urlString(url)
                                                       : urls.baseURL + std::string(wellKnownPath);
  return urls;
}

std::string SiteServiceIDFromURL(std::string_view text) {
  auto url = parseURL(trimSpace(text));
  // Unlike SiteManifestURL, no scheme is added here, so a bare shop.example has no host and gives
  // site.external.
  if (!url) return "site.external";
  const std::string host = toLowerAscii(hostName(*url));
  if (host.empty()) return "site.external";
  // Non-slug runs become dashes, and separators are trimmed from the ends: my_shop! becomes
  // my_shop- and then my_shop.
  const std::string slug = trimChars(replaceNonSlugRuns(host, "-"), ".-_");
  return "site." + (slug.empty() ? std::string("external") : slug);
}

std::string joinSiteURL(std::string_view base, std::string_view path) {
  const std::string root = trimTrailing(trimSpace(base), '/');
  const std::string relative = trimSpace(path);
  if (relative.empty() || relative == "/") return root + "/";
  // The path is cleaned as if rooted, so .. cannot climb above the base: api//x/../y/ becomes
  // /api/y, which gives base/api/y.
  return root + "/" + cleanPath("/" + relative).substr(1);
}

std::string normalizeSiteLink(std::string_view base, std::string_view link) {
  const std::string trimmed = trimSpace(link);
  if (trimmed.empty()) return std::string(base);
  if (isAbsoluteHTTP(trimmed)) return trimmed;
  return joinSiteURL(base, trimmed);
}

std::string siteOperationIDFromPath(std::string_view method, std::string_view path) {
  std::string source(path);
  if (auto url = parseURL(trimSpace(path)); url && !url->path.empty()) source = url->path;
  std::string id = toLowerAscii(trimChars(source, "/ \t\n\r\v\f"));
  for (char& c : id) {
    if (c == '/') c = '_';
  }
  // Each run of other characters becomes one underscore, and the ends are trimmed: " /Über Größe/
  // " ends as ber_gr_e.
  id = trimChars(replaceNonSlugRuns(id, "_"), "_-.");
  if (id.empty()) id = "invoke";
  const std::string verb = toLowerAscii(trimSpace(method));
  // The lower-cased method is prefixed unless the id already starts with it and an underscore, so
  // get with /get_items stays get_items.
  if (!verb.empty() && !id.starts_with(verb + "_")) id = verb + "_" + id;
  return id;
}

Result<PricingSpec> sitePricing(const SiteManifest& site) {
  // Site-level credits or a non-blank mode wins outright, and the services' prices are then
  // ignored.
  if (site.pricing.credits || !trimSpace(site.pricing.mode).empty()) return site.pricing;
  std::optional<double> shared;
  for (const SiteServiceSpec& service : site.services) {
    if (!service.pricing.credits) continue;
    if (!shared) {
      shared = service.pricing.credits;
    } else if (*service.pricing.credits != *shared) {
      return Error("site protocol v1 requires one shared pricing.credits value across services");
    }
  }
  PricingSpec pricing;
  if (shared) {
    pricing.mode = "per_request";
    pricing.credits = shared;
  }
  return pricing;
}

EnvSpec siteBaseEnvSpec(std::string_view baseURL) {
  EnvSpec env;
  env.required = true;
  env.description = "Origin for the external Tarvel Site.";
  // Only an https base gets a default value; an http base leaves the env entry without one.
  if (trimSpace(baseURL).starts_with("https://")) env.default_ = JSON(std::string(baseURL));
  return env;
}

Result<CompiledSite> CompileSiteManifest(const SiteManifest& site,
                                         const SiteCompileOptions& options) {
  ORV_ASSIGN_OR_RETURN(SiteURLs urls, SiteManifestURL(options.BaseURL));
  const std::string& baseURL = urls.baseURL;
  std::string protocol = trimSpace(site.protocol);
  if (protocol.empty()) protocol = std::string(siteProtocol);
  // The check is case-sensitive after trimming, and the error quotes the protocol as written.
  if (protocol != siteProtocol) return Error("unsupported site protocol " + quote(site.protocol));
  const std::string provider = normalizeDefault(site.auth.provider, "orvanta");
  if (provider != "orvanta" && provider != "none") {
    return Error("auth.provider must be orvanta or none");
  }

  Manifest m;
  m.id = trimSpace(site.id);
  if (m.id.empty()) m.id = SiteServiceIDFromURL(baseURL);
  // A non-blank Visibility option is used trimmed but not lower-cased; otherwise the site's
  // visibility is normalised, with private when it is blank.
  m.visibility = trimSpace(options.Visibility);
  if (m.visibility.empty()) m.visibility = normalizeDefault(site.visibility, "private");
  m.metadata = siteMetadata(site, baseURL, options, provider, protocol);
  ORV_ASSIGN_OR_RETURN(m.pricing, sitePricing(site));
  m.aliases = cleanStrings(site.aliases);
  // The tarvel_site tag is always added; the orvanta provider also adds three fixed aliases and
  // the orvanta tag.
  m.tags = withExtra(site.tags, {"tarvel_site"});
  if (provider == "orvanta") {
    m.aliases = withExtra(m.aliases, {"Orvanta login", "免二次登录", "生态网站"});
    m.tags = withExtra(m.tags, {"orvanta"});
  }
  m.name = trimSpace(site.name);
  m.category = normalizeDefault(site.category, "app-project-backends");
  m.description = trimSpace(site.description);
  m.approval_status = normalizeDefault(site.approval_status, "draft");
  if (site.version) m.version = copyJSON(*site.version);
  m.env[siteBaseName] = siteBaseEnvSpec(baseURL);
  m.secrets[siteSecretName] = siteSigningSecretSpec();
  // A default operation is set only for a lone service, from its trimmed id, so an empty id leaves
  // it empty even though the operation gets a derived id.
  if (site.services.size() == 1) m.default_operation = trimSpace(site.services[0].id);
  m.policy = site.policy;
  m.operations.reserve(site.services.size());
  for (const SiteServiceSpec& service : site.services) {
    ORV_ASSIGN_OR_RETURN(OperationSpec op, siteServiceOperation(service));
    m.operations.push_back(std::move(op));
  }
  // Encoding runs before validation, so a value the writer cannot express, such as a YAML map with
  // keys that are not texts, fails here first.
  ORV_ASSIGN_OR_RETURN(std::string bytes, encodeManifest(m));
  ValidationResult validation = ValidateManifest(m);
  if (!validation.status) return validation.status.error();
  return CompiledSite{std::move(m), std::move(bytes)};
}

}  // namespace orvanta::dynamicservice
