/*
 * Turns the JSON replies of the dynamic-service endpoints into text blocks. Each format function
 * decodes the reply into an envelope and returns nullopt when it is not recognised. Otherwise it
 * builds lines with writeField and tableLine and trims trailing newlines at the end. The print
 * functions pair a formatter with printRendered, or, for config mutations, with printFormatted,
 * which prints the raw reply for --json, the block when one was built and pretty JSON otherwise.
 * The Next hints pass ids and names taken from the reply through shellWord or shellQuote, so they
 * can be pasted into a shell.
 */
#include "internal/cli/services/services_output.h"

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/cli/services/shell_hint.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using dynamicservice::ConfigStatus;
using dynamicservice::ConfigStatusItem;
using dynamicservice::ServiceRecord;

const char* trueFalse(bool value) { return value ? "true" : "false"; }

// Commands that set what the owner has not set yet, one per missing item.
void writeMissingConfigHints(std::string& out, const ConfigStatus& status,
                             const ServiceRecord& record) {
  // A ready status gives no hints, even if some items still say missing.
  if (status.ready) return;
  for (const ConfigStatusItem& item : status.items) {
    // Both the status and the kind must match exactly, so an item of kind "Secret" gets no hint.
    if (item.status != "missing") continue;
    if (item.kind == "env") {
      out += "  orvanta services env set " + shellWord(record.id) + " " + shellWord(item.name) +
             " <value>\n";
    } else if (item.kind == "secret") {
      out += "  orvanta services secrets set " + shellWord(record.id) + " " + shellWord(item.name) +
             " --value <secret>\n";
    }
  }
}

// --json always wins and prints the reply as received; a nullopt block falls back to
// pretty-printing the reply.
void printFormatted(Console& console, std::string_view body, bool json,
                    const std::optional<std::string>& formatted) {
  if (json) {
    printJSON(console, body);
  } else if (formatted) {
    console.out(*formatted + "\n");
  } else {
    printPrettyJSON(console, body);
  }
}

}  // namespace

// writeField lays out each value as an indented "label: value" row; blank values such as a
// whitespace-only message produce no row.
void writeDynamicServiceRecord(std::string& out, const ServiceRecord& record) {
  writeField(out, "record", record.id);
  writeField(out, "service", record.service_id);
  writeField(out, "category", record.category);
  writeField(out, "visibility", record.visibility);
  writeField(out, "approval", record.approval_status);
  writeField(out, "manifest sha256", record.manifest_hash);
}

void writeDynamicConfigStatus(std::string& out, const ConfigStatus& status) {
  // Always printed here, but the mutation formatters call this only when there are items; the
  // config-status formatter calls it unconditionally.
  writeField(out, "config ready", trueFalse(status.ready));
  if (status.items.empty()) return;
  out += "Config:\n";
  for (const ConfigStatusItem& item : status.items) {
    const std::string required = std::string("required=") + trueFalse(item.required);
    // Four widths for five columns: the last column, required=..., is unpadded.
    out += "  " +
           tableLine({item.name, item.kind, item.scope, item.status, required}, {24, 8, 15, 10});
  }
}

void writeDynamicServiceNext(std::string& out, const ConfigStatus& status,
                             const ServiceRecord& record) {
  // The two hint commands come first, then three commands that are always printed.
  out += "Next:\n";
  writeMissingConfigHints(out, status, record);
  out += "  orvanta services config-status " + shellWord(record.id) + "\n";
  // shellQuote quotes every value, even a plain one ('acme.weather') or an empty one (''), whereas
  // shellWord leaves plain words bare.
  out += "  orvanta search " + shellQuote(record.service_id) + " --scope owned\n";
  out += "  orvanta call " + shellWord(record.service_id) + " --input '{}' --scope owned --json\n";
}

std::optional<std::string> formatDynamicServiceListResponse(std::string_view body) {
  auto envelope = decodeEnvelope<dynamicServiceListEnvelope>(body);
  if (!envelope) return std::nullopt;
  // An empty list, a null data member or a reply without data all end here.
  if (envelope->data.empty()) return "No dynamic services uploaded.";
  const std::initializer_list<std::size_t> widths = {22, 30, 26, 14};
  std::string out = tableLine({"RECORD", "SERVICE", "CATEGORY", "VISIBILITY", "NAME"}, widths);
  for (const ServiceRecord& record : envelope->data) {
    out += tableLine(
        {record.id, record.service_id, record.category, record.visibility, record.name}, widths);
  }
  return trimTrailingNewlines(out);
}

std::optional<std::string> formatDynamicServiceMutationResponse(std::string_view body) {
  auto envelope = decodeEnvelope<dynamicServiceMutationEnvelope>(body);
  // A reply without a service id gives nullopt, so the printer falls back to showing the reply
  // itself.
  if (!envelope || envelope->data.service.id.empty()) return std::nullopt;
  const dynamicServiceMutation& mutation = envelope->data;
  std::string out = "Dynamic service ready\n";
  writeDynamicServiceRecord(out, mutation.service);
  writeField(out, "message", mutation.message);
  // With no items, neither the readiness row nor the table is printed, but Next still is.
  if (!mutation.config_status.items.empty()) writeDynamicConfigStatus(out, mutation.config_status);
  writeDynamicServiceNext(out, mutation.config_status, mutation.service);
  return trimTrailingNewlines(out);
}

std::optional<std::string> formatDynamicServiceUpdateResponse(std::string_view body) {
  auto envelope = decodeEnvelope<dynamicServiceRecordEnvelope>(body);
  // A reply whose data has no id, such as the upload-shaped {service, config_status} object, is
  // rendered as an upload block instead.
  if (!envelope || envelope->data.id.empty()) return formatDynamicServiceMutationResponse(body);
  std::string out = "Dynamic service updated\n";
  writeDynamicServiceRecord(out, envelope->data);
  return trimTrailingNewlines(out);
}

std::optional<std::string> formatDynamicServiceConfigMutationResponse(std::string_view body,
                                                                      configKind kind) {
  auto envelope = decodeEnvelope<dynamicServiceMutationEnvelope>(body);
  if (!envelope) return std::nullopt;
  // Only the kind and the readiness from the reply are shown; the body sent never reaches this
  // code.
  std::string out = kind == configKind::secrets ? "Secret configured\n" : "Env configured\n";
  const ConfigStatus& status = envelope->data.config_status;
  if (!status.items.empty()) writeDynamicConfigStatus(out, status);
  return trimTrailingNewlines(out);
}

std::optional<std::string> formatDynamicServiceConfigStatusResponse(std::string_view body) {
  auto envelope = decodeEnvelope<dynamicServiceConfigStatusEnvelope>(body);
  if (!envelope) return std::nullopt;
  std::string out = "Dynamic service config\n";
  // Unlike the mutation blocks, the readiness row appears even when there are no items.
  writeDynamicConfigStatus(out, envelope->data);
  return trimTrailingNewlines(out);
}

std::string formatServiceValidationReport(const dynamicservice::ValidationReport& report) {
  std::string out = "Service manifest valid\n";
  writeField(out, "id", report.id);
  writeField(out, "name", report.name);
  writeField(out, "category", report.category);
  writeField(out, "visibility", report.visibility);
  writeField(out, "default operation", report.default_operation);
  writeField(out, "sha256", report.manifest_sha256);
  if (!report.operations.empty()) {
    out += "Operations:\n";
    for (const dynamicservice::OperationSummary& op : report.operations) {
      // Only the tool id and action are padded, so the method and URL are separated by one space.
      out += "  " + tableLine({op.tool_id, op.action, op.method, op.url}, {32, 8});
    }
  }
  if (!report.warnings.empty()) {
    out += "Warnings:\n";
    for (const std::string& warning : report.warnings) out += "  " + warning + "\n";
  }
  return trimTrailingNewlines(out);
}

void printDynamicServiceListResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatDynamicServiceListResponse);
}

void printDynamicServiceMutationResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatDynamicServiceMutationResponse);
}

void printDynamicServiceUpdateResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatDynamicServiceUpdateResponse);
}

void printDynamicServiceConfigMutationResponse(Console& console, std::string_view body, bool json,
                                               configKind kind) {
  // For --json the formatter is not run at all, and printFormatted prints the raw reply.
  printFormatted(console, body, json,
                 json ? std::nullopt : formatDynamicServiceConfigMutationResponse(body, kind));
}

void printDynamicServiceConfigStatusResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatDynamicServiceConfigStatusResponse);
}

}  // namespace orvanta::cli
