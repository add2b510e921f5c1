/*
 * Implements "services templates", whose four verbs work on the built-in service templates from
 * dynamicservice. "list" and "show" work only locally. "write" puts the manifest on disk, refusing
 * to replace an existing file without "--force". "upload" POSTs the manifest to
 * /v1/dynamic-services and prints the reply. templatesGroup ties each verb to its handler and its
 * commandSpec builder, and dispatchGroup chooses among them from the first word.
 */
#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/cli/services/services.h"
#include "internal/cli/services/services_output.h"
#include "internal/dynamicservice/output_files.h"
#include "internal/dynamicservice/templates.h"
#include "internal/dynamicservice/validate.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// Cut width for a template summary in the text list.
constexpr int summaryWidth = 110;

// Every template verb shares the "services templates <verb>" path, the "services" category and a
// single example.
commandSpec templatesRecord(std::string verb, std::string summary, std::string usage,
                            std::vector<flagSpec> flags, std::string example) {
  commandSpec spec = makeCommandSpec({"services", "templates", std::move(verb)}, std::move(summary),
                                     std::move(usage));
  spec.Category = "services";
  spec.Flags = std::move(flags);
  spec.Examples = {std::move(example)};
  return spec;
}

commandSpec templatesListCommandSpec() {
  return templatesRecord("list", "List ecosystem service templates.",
                         "orvanta services templates list [--json]", {jsonFlag()},
                         "orvanta services templates list");
}
commandSpec templatesShowCommandSpec() {
  return templatesRecord("show", "Show one service template manifest.",
                         "orvanta services templates show <template-id> [--json]", {jsonFlag()},
                         "orvanta services templates show youtube.to_text");
}
commandSpec templatesWriteCommandSpec() {
  return templatesRecord(
      "write", "Write a service template to service.json.",
      "orvanta services templates write <template-id> [--out path] [--force] "
      "[--json]",
      {{"--out", "path", "Output file or directory."},
       {"--force", "", "Overwrite existing output."},
       jsonFlag()},
      "orvanta services templates write pdf.to_docx --out ./pdf-to-docx-service");
}
commandSpec templatesUploadCommandSpec() {
  return templatesRecord("upload", "Upload a built-in template as a private dynamic service.",
                         "orvanta services templates upload <template-id> [--json]", {jsonFlag()},
                         "orvanta services templates upload youtube.to_text");
}

// The id is wrapped by quote; the tests show double quotes, for example "unknown service template
// \"image.blur\"".
Error unknownTemplate(std::string_view id) {
  return Error("unknown service template " + quote(id));
}

// The template's manifest as JSON indented by two blanks.
Result<std::string> templateManifestBytes(const std::string& id) {
  auto bytes = dynamicservice::ServiceTemplateManifestBytes(id);
  // Only a not-found error is reworded; any other failure from the template store is passed up
  // unchanged.
  if (!bytes && dynamicservice::IsNotFound(bytes.error())) return unknownTemplate(id);
  return bytes;
}

// Any words beyond "--json" are ignored.
Status servicesTemplatesList(Context& ctx, Args args) {
  const std::vector<dynamicservice::ServiceTemplate> templates =
      dynamicservice::BuiltInServiceTemplates();
  if (hasFlag(args, "--json")) {
    // dataFirstCompact yields one line shaped like {"data":[...],"success":true}, as the tests
    // check.
    return printLocalResult(
        ctx.console, true, [&](JSONWriter& w) { writeJSONValue(w, templates); },
        localResultLayout::dataFirstCompact);
  }
  // The header and every row share widths 32 and 28 so the columns line up.
  std::string out = tableLine({"ID", "CATEGORY", "NAME"}, {32, 28});
  for (const dynamicservice::ServiceTemplate& entry : templates) {
    out += tableLine({entry.id, entry.manifest.category, entry.name}, {32, 28});
    if (!entry.summary.empty()) {
      out += "  " + truncateText(oneLine(entry.summary), summaryWidth) + "\n";
    }
  }
  // The trailing newlines are trimmed and exactly one is added back, whatever the last template
  // ended with.
  ctx.out(trimTrailingNewlines(out) + "\n");
  return okStatus();
}

Status servicesTemplatesShow(Context& ctx, Args args) {
  // Only a completely empty argument list prints the help. "show --json" reaches the lookup with
  // an empty id and reports an unknown template "".
  if (args.empty()) return printRecordHelp(ctx.console, templatesShowCommandSpec(), false);
  const std::string id = firstPositionalArg(args);
  std::optional<dynamicservice::ServiceTemplate> found = dynamicservice::ServiceTemplateByID(id);
  if (!found) return unknownTemplate(id);
  if (hasFlag(args, "--json")) {
    return printLocalResult(
        ctx.console, true, [&](JSONWriter& w) { writeRecord(w, *found); },
        localResultLayout::dataFirstCompact);
  }
  // The text view is the manifest's validation report, not a dump of the manifest. A manifest that
  // fails validation makes the command fail.
  dynamicservice::ValidationResult result = dynamicservice::ValidateManifest(found->manifest);
  ORV_TRY(result.status);
  ctx.out(formatServiceValidationReport(result.report) + "\n");
  return okStatus();
}

Status servicesTemplatesWrite(Context& ctx, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, templatesWriteCommandSpec(), false);
  const std::string id = firstPositionalArg(args);
  // The manifest is fetched before the path is worked out or the disk touched, so an unknown id
  // changes nothing on disk.
  ORV_ASSIGN_OR_RETURN(std::string manifest, templateManifestBytes(id));
  // The tests show what --out does. Without it, the file is "pdf-to_docx-service.json" in the
  // current directory. An existing folder gets "service.json" inside it, and any other value is
  // used as the file name.
  const std::string path = dynamicservice::serviceTemplateOutputPath(id, flagValue(args, "--out"));
  ORV_ASSIGN_OR_RETURN(bool exists, entryExists(path));
  // Without "--force", an existing file is left as it is and its path is named in the error.
  if (exists && !hasFlag(args, "--force")) {
    return Error(path + " already exists; pass --force to overwrite");
  }
  // The file gets a trailing newline, while upload sends the same bytes without one.
  ORV_TRY(dynamicservice::writeManifestFile(path, manifest + "\n"));
  if (hasFlag(args, "--json")) {
    return printLocalResult(
        ctx.console, true,
        [&](JSONWriter& w) {
          w.beginObject().member("path", path).member("template_id", id).endObject();
        },
        localResultLayout::dataFirstCompact);
  }
  // shellQuote makes the upload hint pasteable even for paths holding a quote mark.
  ctx.out("Service template written\n  template: " + id + "\n  path: " + path +
          "\n  upload: orvanta services upload " + shellQuote(path) + "\n");
  return okStatus();
}

Status servicesTemplatesUpload(Context& ctx, Args args) {
  if (args.empty()) return printRecordHelp(ctx.console, templatesUploadCommandSpec(), false);
  // The manifest is sent as it is stored, with no local validation.
  ORV_ASSIGN_OR_RETURN(std::string manifest, templateManifestBytes(firstPositionalArg(args)));
  ORV_ASSIGN_OR_RETURN(std::string reply,
                       request(ctx, "POST", "/v1/dynamic-services", std::move(manifest)));
  printDynamicServiceMutationResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

const commandGroup& templatesGroup() {
  // The group is built once on first use and shared by the handler and the spec builder.
  static const commandGroup group{
      .header = groupHeader({"services", "templates"},
                            "List, inspect, write, or upload built-in ecosystem service templates.",
                            "orvanta services templates <list|show|write|upload>", "services"),
      .verbs =
          {
              {"list", servicesTemplatesList, templatesListCommandSpec},
              {"show", servicesTemplatesShow, templatesShowCommandSpec},
              {"write", servicesTemplatesWrite, templatesWriteCommandSpec},
              {"upload", servicesTemplatesUpload, templatesUploadCommandSpec},
          },
      // Without words the templates are listed, not the group's help.
      .noWords = onNoWords::runFirstVerb,
      .unknownWord = onUnknownWord::nameTheWord,
  };
  return group;
}

}  // namespace

Status servicesTemplates(Context& ctx, Args args) {
  return dispatchGroup(ctx, templatesGroup(), args);
}

// The help spec is derived from the same group record, so help and dispatch always list the same
// verbs.
commandSpec servicesTemplatesCommandSpec() { return groupCommandSpec(templatesGroup()); }

}  // namespace orvanta::cli
