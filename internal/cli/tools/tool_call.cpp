// The common call path of `tool call` and `call`: input flags, image
// uploads, the local-path check, the call and the choice of output.
#include <chrono>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/request_input.h"
#include "internal/cli/tools/files.h"
#include "internal/cli/tools/tool.h"
#include "internal/cli/tools/tool_results.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

// An input file is read whole into memory; beyond this it is refused.
constexpr std::size_t maxInputFileBytes = 64u << 20;

// A non-blank --input together with a non-blank --input-file is refused before any file is read. A
// blank --input beside a file lets the file win. With no file, the typed text is returned as it
// is, possibly empty. Files larger than maxInputFileBytes (64 << 20, that is 67108864 bytes) are
// refused.
Result<std::string> inputText(Args flags) {
  std::string typed = flagValue(flags, "--input");
  std::string file = flagValue(flags, "--input-file");
  if (!trimSpace(typed).empty() && !trimSpace(file).empty()) {
    return Error("use either --input or --input-file, not both");
  }
  if (trimSpace(file).empty()) return typed;
  auto content = readRegularFile(file, maxInputFileBytes);
  if (!content) return Error::wrap("read --input-file", content.error());
  return std::move(*content);
}

// --timeout defaults to 10 minutes and --interval to 2 seconds. While waiting, progress takes one
// of two forms: event lines (JSONEvents) with --json, or progress messages (EmitProgress) without
// it. Without --wait, both are off.
toolCallOptions callOptions(Args flags, JSON input) {
  toolCallOptions options;
  bool json = hasFlag(flags, "--json");
  options.Input = std::move(input);
  options.Confirm = hasFlag(flags, "--confirm");
  options.Wait = hasFlag(flags, "--wait");
  options.Timeout = parseDurationFlag(flags, "--timeout", 10min);
  options.Interval = parseDurationFlag(flags, "--interval", 2s);
  options.JSONEvents = json && options.Wait;
  options.EmitProgress = options.Wait && !json;
  return options;
}

// The first case that applies: the raw reply; nothing after event lines;
// the envelope; the result as text. Nothing without a reply.
Status printCallOutput(Context& ctx, const toolRendererTable& renderers,
                       const toolCallResult& result, Args flags) {
  bool json = hasFlag(flags, "--json");
  bool wait = hasFlag(flags, "--wait");
  // --raw wins over --json and prints even after event lines have been written.
  if (hasFlag(flags, "--raw") && !result.Raw.empty()) {
    printJSON(ctx.console, result.Raw);
    return okStatus();
  }
  // With --json and --wait, the event lines have already carried the outcome.
  if (json && wait) return okStatus();
  // An empty Raw means no reply came back, for example after a failed request, so nothing is
  // printed.
  if (result.Raw.empty()) return okStatus();
  if (json) {
    return printToolDataEnvelope(ctx.console, result.Tool.ID, result.Status, result.Data,
                                 result.Next, result.Meta);
  }
  return printToolHumanResponse(ctx.console, renderers, result);
}

}  // namespace

toolCallReport callToolSpec(Context& ctx, const toolResultTables& tables,
                            const toolSpecLoader& load, Args flags) {
  toolCallReport report;
  auto input = inputObjectFromFlag(flags);
  if (!input) {
    report.call = input.error();
    return report;
  }
  // Uploads come before the lookup, so a lookup that fails leaves them made.
  Status prepared = appendUploadedImageFiles(ctx, flags, *input);
  // The local-path check runs only if the uploads succeeded, and it runs after them, so the
  // appended upload URLs are checked too.
  if (prepared) prepared = rejectLocalMediaURLs(*input);
  if (!prepared) {
    report.call = prepared;
    return report;
  }
  // The descriptor is loaded only once the input is valid. Each failure up to this point leaves
  // result empty and print ok.
  auto tool = load();
  if (!tool) {
    report.call = tool.error();
    return report;
  }
  toolCallOutcome outcome =
      toolRunner(ctx).call(*tool, callOptions(flags, std::move(*input)), tables.masks);
  report.result = std::move(outcome.result);
  report.call = outcome.status;
  // Printing runs even when the call failed, so a reply that came back with an error is still
  // shown.
  report.print = printCallOutput(ctx, tables.renderers, report.result, flags);
  return report;
}

toolCallReport callToolSpecByID(Context& ctx, const toolResultTables& tables,
                                std::string_view toolID, Args flags) {
  // The loader keeps its own copy of the id rather than the caller's view.
  std::string id(toolID);
  return callToolSpec(
      ctx, tables, [&ctx, id] { return toolRunner(ctx).tool(id); }, flags);
}

Result<JSON> inputObjectFromFlag(Args flags) {
  ORV_ASSIGN_OR_RETURN(std::string text, inputText(flags));
  // Blank text and a literal null both give an empty object.
  if (trimSpace(text).empty()) return JSON::object();
  ORV_ASSIGN_OR_RETURN(JSON input, decodeInputObject(text));
  if (input.is_null()) return JSON::object();
  return input;
}

Status rejectLocalMediaURLs(const JSON& input) {
  if (!input.is_object()) return okStatus();
  // Both members are checked. The "urls" wording of stringSliceFromAny's errors is replaced by a
  // message naming the member.
  for (const char* member : {"urls", "image_urls"}) {
    auto found = input.find(member);
    if (found == input.end()) continue;
    auto urls = stringSliceFromAny(*found);
    if (!urls) return Error(std::string(member) + " must be an array of strings");
    for (const std::string& url : *urls) {
      // The first local path found ends the check.
      if (!shouldTreatAsLocalPath(url)) continue;
      return Error(std::string(member) + " contains local file path " + quote(url) +
                   "; use --image-file " + shellQuote(url) +
                   " or upload the image to an HTTPS URL first");
    }
  }
  return okStatus();
}

bool shouldTreatAsLocalPath(std::string_view text) {
  std::string trimmed = trimSpace(text);
  if (trimmed.empty()) return false;
  for (std::string_view remote : {"http://", "https://", "data:"}) {
    if (trimmed.starts_with(remote)) return false;
  }
  for (std::string_view local : {"/", "./", "../", "~"}) {
    if (trimmed.starts_with(local)) return true;
  }
  return false;
}

Result<std::vector<std::string>> stringSliceFromAny(const JSON& value) {
  // Null counts as an empty list. Strings are kept untrimmed.
  if (value.is_null()) return std::vector<std::string>{};
  if (!value.is_array()) return Error("urls must be an array");
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const JSON& item : value) {
    if (!item.is_string()) return Error("urls must contain strings");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace orvanta::cli
