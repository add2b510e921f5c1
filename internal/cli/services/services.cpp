/*
 * Implements the services command group as a static table that maps each word to a handler and its
 * help record. Most handlers parse their words and flags, build a path under the dynamic-services
 * endpoint and send it through request. Each then hands the raw reply to a printer from
 * services_output. Manifest commands load the file first and send its bytes unchanged. The env and
 * secrets setters share one handler that takes the value from a flag, a file or a third positional
 * word and sends it as a small JSON body. validate only reads the file and prints a report.
 * Handlers given too few arguments print their help instead of failing.
 */
#include "internal/cli/services/services.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/services/search.h"
#include "internal/cli/services/services_output.h"
#include "internal/dynamicservice/manifest_files.h"
#include "internal/dynamicservice/validate.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/support/text.h"
#include "internal/support/urlescape.h"

namespace orvanta::cli {
namespace {

// Shared by the update help record and the error that update returns when it has fewer than two
// positional words, so the two texts stay the same.
constexpr const char* updateUsage =
    "orvanta services update <service-record-id|service-id> <service.yaml|service-dir> [--json]";
// Used both by the set verb's help record and by the env group header.
constexpr const char* envSetUsage = "orvanta services env set <service-id> <name> <value> [--json]";
constexpr const char* secretsSetUsage =
    "orvanta services secrets set <service-id> <name> (--value secret | --value-file path) "
    "[--scope owner_managed|caller_byok|platform_managed] [--json]";

// The largest --value-file read: far above any secret, small enough to hold.
constexpr std::size_t maxValueFileBytes = 1u << 20;

// Base of every remote path here; list adds a query to it and the per-service commands extend it
// through dynamicServicePath.
const char* dynamicServicesPath = "/v1/dynamic-services";

// The id passes through pathEscapeServiceID and rest is appended unescaped, so rest must start
// with a slash. For an id that needs no escaping, dsvc_123 with "/publish" gives
// /v1/dynamic-services/dsvc_123/publish.
std::string dynamicServicePath(std::string_view id, std::string_view rest) {
  return std::string(dynamicServicesPath) + "/" + pathEscapeServiceID(id) + std::string(rest);
}

// Every spec built here gets the "services" category, so all of them appear under that category in
// help.
commandSpec servicesRecord(std::vector<std::string> words, std::string summary, std::string usage,
                           std::vector<flagSpec> flags, std::vector<std::string> examples) {
  commandSpec spec = makeCommandSpec(std::move(words), std::move(summary), std::move(usage));
  spec.Category = "services";
  spec.Flags = std::move(flags);
  spec.Examples = std::move(examples);
  return spec;
}

commandSpec servicesListCommandSpec() {
  return servicesRecord({"services", "list"}, "List your uploaded dynamic services.",
                        "orvanta services list [--limit n] [--json]",
                        {{"--limit", "n", "Maximum services to return."}, jsonFlag()}, {});
}
commandSpec servicesUploadCommandSpec() {
  return servicesRecord({"services", "upload"}, "Upload a dynamic service manifest.",
                        "orvanta services upload <service.yaml|service-dir> [--json]", {jsonFlag()},
                        {"orvanta services upload ./zerquo-service",
                         "orvanta services upload ./service.yaml --json"});
}
commandSpec servicesUpdateCommandSpec() {
  return servicesRecord({"services", "update"}, "Replace a dynamic service manifest you own.",
                        updateUsage, {jsonFlag()},
                        {"orvanta services update dsvc_123 ./service.yaml"});
}
commandSpec servicesConfigStatusCommandSpec() {
  return servicesRecord({"services", "config-status"},
                        "Show required env and secret configuration for an uploaded service.",
                        "orvanta services config-status <service-record-id|service-id> [--json]",
                        {jsonFlag()}, {"orvanta services config-status dsvc_123"});
}
commandSpec servicesEnvSetCommandSpec() {
  return servicesRecord(
      {"services", "env", "set"}, "Set one declared env value.", envSetUsage, {jsonFlag()},
      {"orvanta services env set dsvc_123 ZERQUO_BASE_URL https://api.zerquo.example"});
}
commandSpec servicesSecretsSetCommandSpec() {
  return servicesRecord(
      {"services", "secrets", "set"}, "Set one declared secret.", secretsSetUsage,
      {{"--value", "secret", "Secret value."},
       {"--value-file", "path", "Read secret value from a file."},
       {"--scope", "scope", "Secret ownership scope."},
       jsonFlag()},
      {"orvanta services secrets set dsvc_123 ZERQUO_API_KEY --value sk_live_xxx"});
}
// The default named in the flag help is applied in servicesPublish, not by the flag parser, so the
// two must be changed together.
commandSpec servicesPublishCommandSpec() {
  return servicesRecord(
      {"services", "publish"}, "Request publication of an uploaded service.",
      "orvanta services publish <service-id> [--visibility private|tarvel_users|public] [--json]",
      {{"--visibility", "visibility", "Visibility to request. Defaults to tarvel_users."},
       jsonFlag()},
      {"orvanta services publish dsvc_123 --visibility tarvel_users"});
}
commandSpec servicesValidateCommandSpec() {
  return servicesRecord(
      {"services", "validate"}, "Validate an uploaded dynamic service manifest locally.",
      "orvanta services validate <service.yaml|service-dir> [--json]", {jsonFlag()},
      {"orvanta services validate ./zerquo-service",
       "orvanta services validate ./service.yaml --json"});
}

// Takes the spec builder rather than a spec, so a record is built only when help is actually
// printed.
Status printHelp(Context& ctx, commandSpec (*record)()) {
  return printRecordHelp(ctx.console, record(), false);
}

// Needs no arguments, so there is no help shortcut here.
Status servicesList(Context& ctx, Args args) {
  std::string path = dynamicServicesPath;
  // The limit is trimmed but not checked as a number; any non-empty text is passed to encodeQuery
  // and left for the server to judge. A blank --limit sends no query at all.
  const std::string limit = trimSpace(flagValue(args, "--limit"));
  if (!limit.empty()) path += "?" + encodeQuery({{"limit", {limit}}});
  // A failed request returns its error before anything is printed.
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", path));
  printDynamicServiceListResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

// Upload and update send the file's bytes as read, never re-encoded; a
// file that does not decode is never sent.
Status servicesUpload(Context& ctx, Args args) {
  // Only a truly empty argument list prints help; a list holding only flags such as --json gets
  // past this check and fails on the empty path below.
  if (args.empty()) return printHelp(ctx, servicesUploadCommandSpec);
  const std::string path = firstPositionalArg(args);
  if (path.empty()) return Error("service manifest path is required");
  // A manifest that fails to load stops here, so nothing is sent; the loaded bytes are then moved
  // into the request body.
  ORV_ASSIGN_OR_RETURN(dynamicservice::LoadedManifest loaded,
                       dynamicservice::LoadManifestFile(path, ctx.heap));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", dynamicServicesPath, std::move(loaded.bytes)));
  printDynamicServiceMutationResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status servicesUpdate(Context& ctx, Args args) {
  // The count includes flags, so "update dsvc_123 --json" passes this check and is stopped by the
  // positional check below with the usage text.
  if (args.size() < 2) return printHelp(ctx, servicesUpdateCommandSpec);
  const std::vector<std::string> positional = positionalArgs(args);
  if (positional.size() < 2) return Error(std::string("usage: ") + updateUsage);
  ORV_ASSIGN_OR_RETURN(dynamicservice::LoadedManifest loaded,
                       dynamicservice::LoadManifestFile(positional[1], ctx.heap));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", dynamicServicePath(positional[0], "/manifest"),
                               std::move(loaded.bytes)));
  printDynamicServiceUpdateResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status servicesConfigStatus(Context& ctx, Args args) {
  // As in upload, flags alone get past the help check and end at the missing-id error.
  if (args.empty()) return printHelp(ctx, servicesConfigStatusCommandSpec);
  const std::string id = firstPositionalArg(args);
  if (id.empty()) return Error("service id is required");
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "GET", dynamicServicePath(id, "/config-status")));
  printDynamicServiceConfigStatusResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

// Removes only \n and \r from the end. "abc\r\n" becomes "abc" and "abc \n" becomes "abc ", so
// spaces and inner breaks inside a secret are kept.
std::string withoutTrailingLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The value from --value-file (line breaks at its end removed, nothing
// else trimmed), else the trimmed --value, else the third positional word.
Result<std::string> configValue(Args args, const std::vector<std::string>& positional) {
  // --value is trimmed, unlike the file content and the positional word.
  std::string value = trimSpace(flagValue(args, "--value"));
  const std::string valueFile = trimSpace(flagValue(args, "--value-file"));
  if (!valueFile.empty()) {
    // Checked only when a file was given, so --value together with a blank --value-file is treated
    // as --value alone.
    if (!value.empty()) return Error("use either --value or --value-file, not both");
    // The read is capped at maxValueFileBytes; any failure is returned with the prefix "read
    // --value-file".
    auto content = readRegularFile(valueFile, maxValueFileBytes);
    if (!content) return Error::wrap("read --value-file", content.error());
    value = withoutTrailingLineBreaks(std::move(*content));
  }
  // The positional word is used only when neither flag produced a value, and it is kept untrimmed.
  if (value.empty() && positional.size() > 2) value = positional[2];
  // A value made only of whitespace is rejected, but an accepted value keeps its spaces. A
  // positional " x " is sent as " x ".
  if (trimSpace(value).empty()) return Error("config value is required");
  return value;
}

// An empty scope leaves the member out, so "" and "v" give {"value":"v"}, while "caller_byok" and
// "v" give {"scope":"caller_byok","value":"v"}.
Result<std::string> configValueBody(const std::string& scope, const std::string& value) {
  JSONWriter w;
  w.beginObject();
  if (!scope.empty()) w.member("scope", scope);
  w.member("value", value);
  w.endObject();
  // finish reports writer failures as a Result, which the caller propagates before any request is
  // made.
  return w.finish();
}

// The value is sent once and never printed, not even in errors.
Status servicesSetConfig(Context& ctx, Args args, configKind kind) {
  // The kind picks the help record, the words of the usage error, the path segment and the
  // printer's header.
  const bool secrets = kind == configKind::secrets;
  if (args.size() < 2) {
    return printHelp(ctx, secrets ? servicesSecretsSetCommandSpec : servicesEnvSetCommandSpec);
  }
  const std::vector<std::string> positional = positionalArgs(args);
  // The usage text is built here rather than taken from envSetUsage or secretsSetUsage, so it also
  // lists the positional value form.
  if (positional.size() < 2) {
    return Error(std::string("usage: orvanta services ") + (secrets ? "secrets" : "env") +
                 " set <service-id> <name> [value|--value value|--value-file path] "
                 "[--scope owner_managed|caller_byok|platform_managed] [--json]");
  }
  ORV_ASSIGN_OR_RETURN(std::string value, configValue(args, positional));
  ORV_ASSIGN_OR_RETURN(std::string body,
                       configValueBody(trimSpace(flagValue(args, "--scope")), value));
  // The service id and the config name are each escaped. dsvc_123 and API_KEY give
  // /v1/dynamic-services/dsvc_123/secrets/API_KEY.
  const std::string path =
      dynamicServicePath(positional[0], std::string(secrets ? "/secrets/" : "/env/") +
                                            pathEscapeServiceID(positional[1]));
  // PUT with the JSON body, so setting the same name again replaces the stored value.
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "PUT", path, std::move(body)));
  printDynamicServiceConfigMutationResponse(ctx.console, reply, hasFlag(args, "--json"), kind);
  return okStatus();
}

Status servicesEnvSet(Context& ctx, Args args) {
  return servicesSetConfig(ctx, args, configKind::env);
}
Status servicesSecretsSet(Context& ctx, Args args) {
  return servicesSetConfig(ctx, args, configKind::secrets);
}

// The group is built once, on the first call, and the same object serves both dispatch and help.
const commandGroup& servicesEnvGroup() {
  static const commandGroup group{
      .header = groupHeader({"services", "env"}, "Configure dynamic service environment values.",
                            envSetUsage, "services"),
      .verbs = {{"set", servicesEnvSet, servicesEnvSetCommandSpec}},
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

const commandGroup& servicesSecretsGroup() {
  static const commandGroup group{
      .header = groupHeader({"services", "secrets"}, "Configure dynamic service secrets.",
                            secretsSetUsage, "services"),
      .verbs = {{"set", servicesSecretsSet, servicesSecretsSetCommandSpec}},
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

// Thin entry points that let the env and secrets groups sit in the parent table as ordinary verbs.
Status servicesEnv(Context& ctx, Args args) { return dispatchGroup(ctx, servicesEnvGroup(), args); }
Status servicesSecrets(Context& ctx, Args args) {
  return dispatchGroup(ctx, servicesSecretsGroup(), args);
}
// Help records for the nested groups are derived from the group tables themselves, so adding a
// verb there updates help.
commandSpec servicesEnvCommandSpec() { return groupCommandSpec(servicesEnvGroup()); }
commandSpec servicesSecretsCommandSpec() { return groupCommandSpec(servicesSecretsGroup()); }

Status servicesPublish(Context& ctx, Args args) {
  if (args.empty()) return printHelp(ctx, servicesPublishCommandSpec);
  const std::string id = firstPositionalArg(args);
  if (id.empty()) return Error("service id is required");
  // Not checked against the listed visibilities; an unknown value goes to the server as is.
  std::string visibility = trimSpace(flagValue(args, "--visibility"));
  if (visibility.empty()) visibility = "tarvel_users";
  JSONWriter w;
  // The body is {"visibility": ...}, for example {"visibility":"public"} for --visibility public.
  w.beginObject().member("visibility", visibility).endObject();
  ORV_ASSIGN_OR_RETURN(std::string body, w.finish());
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", dynamicServicePath(id, "/publish"), std::move(body)));
  printDynamicServiceMutationResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

// The file is decoded by the name it was found under (a directory's
// service.json is JSON), and the digest is that of the file's bytes.
Status servicesValidate(Context& ctx, Args args) {
  if (args.empty()) return printHelp(ctx, servicesValidateCommandSpec);
  const std::string path = firstPositionalArg(args);
  if (path.empty()) return Error("service manifest path is required");
  // result.status is checked before the report is read, so a failed validation returns its error
  // and prints no report.
  dynamicservice::ValidationResult result = dynamicservice::ValidateManifestFile(path);
  ORV_TRY(result.status);
  // With --json the report is written as a JSON record through printLocalResult; without it, the
  // formatted text block is printed.
  if (hasFlag(args, "--json")) {
    return printLocalResult(
        ctx.console, true, [&](JSONWriter& w) { writeRecord(w, result.report); },
        localResultLayout::dataFirstCompact);
  }
  // formatServiceValidationReport trims its trailing newlines, so one is added back here.
  ctx.out(formatServiceValidationReport(result.report) + "\n");
  return okStatus();
}

// The aliases create, secret and template reuse a handler but have no help record of their own,
// and they are not listed in the usage line.
const commandGroup& servicesGroup() {
  static const commandGroup group{
      .header = groupHeader(
          {"services"}, "Inspect and publish Orvanta service cards.",
          "orvanta services "
          "<list|upload|update|show|config-status|env|secrets|publish|validate|templates>",
          "services",
          "Service cards group execution-layer tools into product-level services. Dynamic "
          "service manifests let users add HTTP APIs without changing platform code."),
      .verbs =
          {
              {"list", servicesList, servicesListCommandSpec},
              {"upload", servicesUpload, servicesUploadCommandSpec},
              {"create", servicesUpload, nullptr},
              {"update", servicesUpdate, servicesUpdateCommandSpec},
              {"show", servicesShow, servicesShowCommandSpec},
              {"config-status", servicesConfigStatus, servicesConfigStatusCommandSpec},
              {"env", servicesEnv, servicesEnvCommandSpec},
              {"secrets", servicesSecrets, servicesSecretsCommandSpec},
              {"secret", servicesSecrets, nullptr},
              {"publish", servicesPublish, servicesPublishCommandSpec},
              {"validate", servicesValidate, servicesValidateCommandSpec},
              {"templates", servicesTemplates, servicesTemplatesCommandSpec},
              {"template", servicesTemplates, nullptr},
          },
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

}  // namespace

// The only public entry of the group; everything above is reached through the dispatch table.
Status services(Context& ctx, Args args) { return dispatchGroup(ctx, servicesGroup(), args); }

commandSpec servicesCommandSpec() { return groupCommandSpec(servicesGroup()); }

}  // namespace orvanta::cli
