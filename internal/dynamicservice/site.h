// The site manifest: an external website's description of itself, served at
// /.well-known/kelbrin.json, and its compilation into a service manifest
// whose operations call the site's endpoints with fixed context headers and
// whose one secret is the per-site signing secret.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/dynamicservice/manifest.h"

namespace orvanta::dynamicservice {

inline constexpr std::string_view siteProtocol = "tarvel-site.v1";

// The minimum length of a site signing secret, by its name; nothing compares
// a secret's length with it.
inline constexpr std::size_t SiteSigningSecretMinLen = 32;

struct SiteAuthSpec {
  std::string provider;  // "orvanta" (when empty) or "none"
  std::vector<std::string> scopes;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("provider", &SiteAuthSpec::provider),
                      omitEmpty("scopes", &SiteAuthSpec::scopes)};
  }
};

struct SiteWebSpec {
  std::string open_url;  // absolute, or relative to the site's origin
  std::string description;
  static constexpr auto jsonFields() {
    return std::tuple{omitEmpty("open_url", &SiteWebSpec::open_url),
                      omitEmpty("description", &SiteWebSpec::description)};
  }
};

// One endpoint of the site.
struct SiteServiceSpec {
  std::string id;  // made from the method and the path when empty
  std::string name;
  std::string description;
  std::string action;  // anything but an action word becomes "invoke"
  std::string method;  // POST when empty
  std::string path;    // required: a path under the origin, or an absolute URL
  JSON headers;        // win over the fixed context headers
  JSON query;
  JSON body_template;
  JSON input_schema;  // written as null when absent
  JSON output_schema;
  std::vector<ExampleSpec> examples;
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  PricingSpec pricing;  // only credits is used, as the site's shared price
  static constexpr auto jsonFields() {
    using S = SiteServiceSpec;
    return std::tuple{field("id", &S::id),
                      field("name", &S::name),
                      field("description", &S::description),
                      omitEmpty("action", &S::action),
                      omitEmpty("method", &S::method),
                      field("path", &S::path),
                      omitEmpty("headers", &S::headers),
                      omitEmpty("query", &S::query),
                      omitEmpty("body_template", &S::body_template),
                      field("input_schema", &S::input_schema),
                      omitEmpty("output_schema", &S::output_schema),
                      omitEmpty("examples", &S::examples),
                      omitEmpty("aliases", &S::aliases),
                      omitEmpty("tags", &S::tags),
                      field("pricing", &S::pricing)};
  }
};

struct SiteManifest {
  std::string protocol;  // "tarvel-site.v1" (also when empty)
  std::string id;        // made from the site's host when empty
  std::string name;
  std::string category;  // "app-project-backends" when empty
  std::string description;
  std::optional<JSON> version;
  std::string visibility;
  std::string approval_status;
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  SiteAuthSpec auth;
  SiteWebSpec web;
  PricingSpec pricing;
  std::vector<SiteServiceSpec> services;
  PublicServicePolicySpec policy;
  JSON metadata;
  static constexpr auto jsonFields() {
    using S = SiteManifest;
    return std::tuple{field("protocol", &S::protocol),
                      omitEmpty("id", &S::id),
                      field("name", &S::name),
                      omitEmpty("category", &S::category),
                      field("description", &S::description),
                      omitEmpty("version", &S::version),
                      omitEmpty("visibility", &S::visibility),
                      omitEmpty("approval_status", &S::approval_status),
                      omitEmpty("aliases", &S::aliases),
                      omitEmpty("tags", &S::tags),
                      field("auth", &S::auth),
                      field("web", &S::web),
                      field("pricing", &S::pricing),
                      field("services", &S::services),
                      field("policy", &S::policy),
                      omitEmpty("metadata", &S::metadata)};
  }
};

// A site manifest as JSON (compact, or indented by two blanks), no final newline.
Result<std::string> encodeSiteManifest(const SiteManifest& site,
                                       JSONWriter::Style style = JSONWriter::Style::compact);

struct SiteCompileOptions {
  std::string BaseURL;      // the site URL given by the caller
  std::string ManifestURL;  // where the manifest was read from, kept in the metadata
  std::string Visibility;   // replaces the manifest's when not blank
};

// The trimmed path, or for a directory the first of .well-known/kelbrin.json,
// kelbrin.json, kelbrin.yaml and kelbrin.yml inside it that exists.
Result<std::string> ResolveSiteManifestPath(std::string_view path);

// YAML when the name, lower-cased, ends in ".yaml" or ".yml"; JSON otherwise.
Result<SiteManifest> DecodeSiteManifest(std::string_view bytes, std::string_view name);

struct LoadedSiteManifest {
  std::string path;   // the file found
  std::string bytes;  // exactly as read
  SiteManifest manifest;
};
Result<LoadedSiteManifest> LoadSiteManifestFile(std::string_view path);

struct SiteURLs {
  std::string baseURL;      // scheme, "://" and host (with its port)
  std::string manifestURL;  // where the site serves its manifest
};

// A site URL with or without a scheme ("shop" is https://shop).
Result<SiteURLs> SiteManifestURL(std::string_view siteURL);

// "site." and the URL's host name as a slug; "site.external" when there is none.
std::string SiteServiceIDFromURL(std::string_view url);

// 64 lower-case hexadecimal digits.
std::string SiteManifestSHA256(std::string_view bytes);

struct CompiledSite {
  Manifest manifest;
  std::string bytes;  // the manifest as compact JSON
};

// The service manifest of a site, validated; the first failure stops the
// compilation (a failed validation gives its joined multi-line error).
Result<CompiledSite> CompileSiteManifest(const SiteManifest& site,
                                         const SiteCompileOptions& options);

// Steps of the compiler, also used on their own.
std::string joinSiteURL(std::string_view base, std::string_view path);
std::string normalizeSiteLink(std::string_view base, std::string_view link);
std::string siteOperationIDFromPath(std::string_view method, std::string_view path);
Result<PricingSpec> sitePricing(const SiteManifest& site);
EnvSpec siteBaseEnvSpec(std::string_view baseURL);

}  // namespace orvanta::dynamicservice
