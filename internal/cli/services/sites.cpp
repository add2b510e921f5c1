/*
 * Implements the sites command group. init writes a starter site manifest plus a local
 * signing-secret file. validate compiles a local manifest into service form and runs service
 * validation on it. publish posts the site URL, with an optional secret and visibility, to the
 * platform. Each verb's spec builder supplies both its help text and its entry in the group's verb
 * table, and the group is dispatched by its first word.
 */
#include "internal/cli/services/sites.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/services/services_output.h"
#include "internal/cli/services/site_secrets.h"
#include "internal/cli/services/sites_output.h"
#include "internal/dynamicservice/output_files.h"
#include "internal/dynamicservice/validate.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using dynamicservice::SiteManifest;

// The placeholder URL as a std::string, so that examples can be built by concatenation.
const std::string exampleSiteURL(placeholderSiteURL);

// The shared shape of every sites spec: the path "sites <verb>", the services category, and the
// given flags and examples.
commandSpec sitesRecord(std::string verb, std::string summary, std::string usage,
                        std::vector<flagSpec> flags, std::vector<std::string> examples) {
  commandSpec spec =
      makeCommandSpec({"sites", std::move(verb)}, std::move(summary), std::move(usage));
  spec.Category = "services";
  spec.Flags = std::move(flags);
  spec.Examples = std::move(examples);
  return spec;
}

// --force here also replaces an existing signing-secret file, because init passes the same flag to
// ensureLocalSiteSigningSecret.
commandSpec sitesInitCommandSpec() {
  return sitesRecord(
      "init", "Create a starter .well-known/kelbrin.json manifest.",
      "orvanta sites init [dir] [--url url] [--name name] [--payment-price-credits n] "
      "[--out path] [--force] [--json]",
      {{"--url", "url", "Canonical website URL used to derive the service id."},
       {"--name", "name", "Website display name."},
       {"--payment-price-credits", "credits",
        "Optional shared credit price for site service calls."},
       {"--out", "path", "Output manifest path. Defaults to <dir>/.well-known/kelbrin.json."},
       {"--force", "", "Overwrite an existing manifest."},
       jsonFlag()},
      {"orvanta sites init . --url " + exampleSiteURL,
       "orvanta sites init . --url " + exampleSiteURL + " --payment-price-credits 5"});
}

commandSpec sitesPublishCommandSpec() {
  return sitesRecord(
      "publish", "Fetch a site's well-known manifest and register it as a dynamic service.",
      "orvanta sites publish <site-url> [--visibility private|tarvel_users|public] "
      "[--signing-secret value|--signing-secret-file path] [--json]",
      {{"--visibility", "visibility",
        "Requested visibility. Defaults to tarvel_users; public remains gated until approved."},
       {"--signing-secret", "value",
        "Per-site gateway signing secret. Usually read from .kelbrin/site.env created by init."},
       {"--signing-secret-file", "path", "Read the per-site gateway signing secret from a file."},
       jsonFlag()},
      {"orvanta sites publish " + exampleSiteURL,
       "orvanta sites publish " + exampleSiteURL + " --visibility public --json"});
}

commandSpec sitesValidateCommandSpec() {
  return sitesRecord(
      "validate", "Validate a local Tarvel Site manifest and its compiled service shape.",
      "orvanta sites validate <kelbrin.json|site-dir> [--url url] [--json]",
      {{"--url", "url", "Website origin used when compiling relative paths."}, jsonFlag()},
      {"orvanta sites validate . --url " + exampleSiteURL});
}

// Falls back only on an empty value. Callers trim first, so a blank flag falls back too.
std::string orDefault(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

// Nothing is printed before both files stand; a failure after the manifest
// was written leaves it in place.
Status sitesInit(Context& ctx, Args args) {
  // With no positional word the current directory is used. The manifest path, URL and name each
  // fall back to their own default when the flag is empty.
  const std::string siteDirectory = orDefault(firstPositionalArg(args), ".");
  const std::string manifestPath = orDefault(
      trimSpace(flagValue(args, "--out")), dynamicservice::siteManifestDefaultPath(siteDirectory));
  const std::string siteURL = orDefault(trimSpace(flagValue(args, "--url")), placeholderSiteURL);
  const std::string name = orDefault(trimSpace(flagValue(args, "--name")),
                                     dynamicservice::siteDisplayName(siteDirectory));
  // The URL and the price are checked and the manifest is encoded before anything is written, so a
  // bad flag leaves the disk untouched.
  ORV_ASSIGN_OR_RETURN(dynamicservice::SiteURLs urls, dynamicservice::SiteManifestURL(siteURL));
  ORV_ASSIGN_OR_RETURN(std::optional<double> price,
                       optionalFloatFlag(args, "--payment-price-credits"));
  const SiteManifest site = sampleSiteManifest(name, urls.baseURL, price);
  ORV_ASSIGN_OR_RETURN(std::string manifest,
                       dynamicservice::encodeSiteManifest(site, JSONWriter::Style::indented));
  const bool force = hasFlag(args, "--force");
  // Unlike the secret-file check, a failed existence check here is an error.
  ORV_ASSIGN_OR_RETURN(bool exists, entryExists(manifestPath));
  if (exists && !force) return Error(manifestPath + " already exists; pass --force to overwrite");
  ORV_TRY(dynamicservice::writeManifestFile(manifestPath, manifest + "\n"));
  // With force the secret is regenerated, so a forced init changes the site's secret.
  ORV_ASSIGN_OR_RETURN(std::string secretPath, ensureLocalSiteSigningSecret(siteDirectory, force));
  if (hasFlag(args, "--json")) {
    return printLocalResult(
        ctx.console, true,
        [&](JSONWriter& w) {
          w.beginObject().key("manifest");
          writeRecord(w, site);
          w.member("path", manifestPath).member("signing_secret_path", secretPath).endObject();
        },
        localResultLayout::dataFirstCompact);
  }
  ctx.out("Tarvel Site manifest created\n  path: " + manifestPath + "\n  signing secret: " +
          secretPath + "\n  publish: orvanta sites publish " + urls.baseURL + "\n");
  return okStatus();
}

// Relative paths are compiled against --url, or against the placeholder when the flag is empty.
// The compiled service manifest is then validated by the same rules as services validate.
Status sitesValidate(Context& ctx, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, sitesValidateCommandSpec(), false);
  const std::string siteURL = orDefault(trimSpace(flagValue(args, "--url")), placeholderSiteURL);
  ORV_ASSIGN_OR_RETURN(dynamicservice::LoadedSiteManifest loaded,
                       dynamicservice::LoadSiteManifestFile(firstPositionalArg(args)));
  ORV_ASSIGN_OR_RETURN(dynamicservice::CompiledSite compiled,
                       dynamicservice::CompileSiteManifest(loaded.manifest, {siteURL, "", ""}));
  dynamicservice::ValidationResult result = dynamicservice::ValidateManifest(compiled.manifest);
  ORV_TRY(result.status);
  // The report's hash is set to the hash of the site file bytes. --json also shows the hash of the
  // compiled manifest.
  result.report.manifest_sha256 = dynamicservice::SiteManifestSHA256(loaded.bytes);
  if (hasFlag(args, "--json")) {
    return printLocalResult(
        ctx.console, true,
        [&](JSONWriter& w) {
          w.beginObject().member("compiled_manifest_sha256",
                                 dynamicservice::SiteManifestSHA256(compiled.bytes));
          w.key("service");
          writeRecord(w, result.report);
          w.member("site_manifest_sha256", result.report.manifest_sha256).endObject();
        },
        localResultLayout::dataFirstCompact);
  }
  ctx.out(formatServiceValidationReport(result.report) + "\n");
  return okStatus();
}

// An empty secret or an empty visibility is left out of the body, so the platform applies its own
// defaults. url is always written.
Result<std::string> sitePublishBody(const std::string& secret, const std::string& url,
                                    const std::string& visibility) {
  JSONWriter w;
  w.beginObject();
  if (!secret.empty()) w.member("signing_secret", secret);
  w.member("url", url);
  if (!visibility.empty()) w.member("visibility", visibility);
  w.endObject();
  return w.finish();
}

// The site URL is sent as typed: fetching its manifest is the platform's work.
Status sitesPublish(Context& ctx, Args args) {
  // With only flags and no URL, the result is the missing-URL error rather than help.
  if (args.empty()) return printRecordHelp(ctx.console, sitesPublishCommandSpec(), false);
  const std::string siteURL = firstPositionalArg(args);
  if (siteURL.empty()) return Error("site URL is required");
  // Fails only when a named --signing-secret-file cannot be read; having no secret at all is
  // allowed.
  ORV_ASSIGN_OR_RETURN(std::string secret, siteSigningSecretForPublish(args));
  ORV_ASSIGN_OR_RETURN(
      std::string body,
      sitePublishBody(secret, siteURL, trimSpace(flagValue(args, "--visibility"))));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", "/v1/sites/publish", std::move(body)));
  printSitePublishResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

// Built once on first use and shared by dispatch and the group's command spec.
const commandGroup& sitesGroup() {
  static const commandGroup group{
      .header = groupHeader(
          {"sites"}, "Register external websites as Tarvel-native services.",
          "orvanta sites <init|publish|validate>", "services",
          "A Tarvel Site exposes /.well-known/kelbrin.json so it can be discovered by search, "
          "opened with Orvanta identity, called through CLI/API, and billed with Tarvel credits "
          "without changing platform code."),
      .verbs =
          {
              {"init", sitesInit, sitesInitCommandSpec},
              {"publish", sitesPublish, sitesPublishCommandSpec},
              {"validate", sitesValidate, sitesValidateCommandSpec},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

}  // namespace

// A private starter manifest whose id is derived from the base URL. It has one invoke service
// posting to a fixed path, with an input schema that accepts any object. Per-request pricing is
// set only when a price was given.
dynamicservice::SiteManifest sampleSiteManifest(std::string_view displayName,
                                                std::string_view baseURL,
                                                std::optional<double> price) {
  SiteManifest site;
  site.protocol = std::string(dynamicservice::siteProtocol);
  site.id = dynamicservice::SiteServiceIDFromURL(baseURL);
  site.name = std::string(displayName);
  site.category = "app-project-backends";
  site.description = "Tarvel-native website with Orvanta login and optional credit-paid services.";
  site.visibility = "private";
  site.aliases = {"Orvanta login", "CLI callable website", "credit-paid website"};
  site.tags = {"site", "orvanta", "app"};
  site.auth.provider = "orvanta";
  site.web = {"/", "Open the website with Orvanta identity."};
  if (price) site.pricing = {"per_request", *price};

  dynamicservice::SiteServiceSpec service;
  service.id = "invoke";
  service.name = "Invoke Site Service";
  service.description = "Call this site's default Tarvel API operation.";
  service.action = "invoke";
  service.method = "POST";
  service.path = "/api/tarvel/invoke";
  service.input_schema = JSON::object();
  service.input_schema["additionalProperties"] = true;
  service.input_schema["type"] = "object";
  service.output_schema = JSON::object();
  service.output_schema["type"] = "object";
  dynamicservice::ExampleSpec example;
  example.title = "Call the default site service";
  example.input = JSON::object();
  example.input["message"] = "hello";
  service.examples = {example};
  site.services = {service};
  return site;
}

// An absent or blank flag gives an empty optional, not an error. Text that does not parse, or a
// negative number, is refused with the flag's name, so "5" gives 5 while "-2" fails.
Result<std::optional<double>> optionalFloatFlag(Args words, std::string_view flag) {
  const std::string value = trimSpace(flagValue(words, flag));
  if (value.empty()) return std::optional<double>();
  std::optional<double> number = dynamicservice::parseCreditsText(value);
  if (!number) return Error(std::string(flag) + " must be a number");
  if (*number < 0) return Error(std::string(flag) + " must be non-negative");
  // "-0" is zero credits, written as 0.
  return std::optional<double>(*number == 0 ? 0.0 : *number);
}

Status sites(Context& ctx, Args args) { return dispatchGroup(ctx, sitesGroup(), args); }

commandSpec sitesCommandSpec() { return groupCommandSpec(sitesGroup()); }

}  // namespace orvanta::cli
