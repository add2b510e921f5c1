/*
 * Renders hosted-agent replies as console text. Each formatter decodes the reply's `data` into a
 * record, or a list of records, from the header. It answers nothing when the shape does not match
 * or the identifying field is empty. Otherwise it builds either a titled block of labelled fields
 * or a fixed-width table, often closed by suggested next commands. Trailing newlines are trimmed
 * from every result. The print functions only pair a formatter with printRendered, which decides
 * between the raw body, the formatted text and a fallback.
 */
#include "internal/cli/agents/agents_output.h"

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// The reply's `data` as a list of records, or nothing when it is not one.
template <class R>
std::optional<std::vector<R>> decodeList(std::string_view body) {
  // A null or missing `data`, an object in its place, text that is not JSON, or any item with a
  // wrongly typed member all give nothing, never a partial list.
  auto data = decodeData<JSON>(body);
  std::vector<R> items;
  if (!data || !readJSONList(*data, items)) return std::nullopt;
  return items;
}

// Each command goes on its own line, indented by two blanks under a single "Next:" heading.
void writeNext(std::string& text, std::initializer_list<std::string> commands) {
  text += "Next:\n";
  for (const std::string& command : commands) text += "  " + command + "\n";
}

// A labelled block of text below a heading line, as in "Output:".
void writeBlock(std::string& text, std::string_view heading, std::string_view block) {
  text += heading;
  text += "\n";
  text += indentBlock(block);
  text += "\n";
}

// No blank follows the comma, so two capabilities show as "web.search,llm.chat".
std::string joinedCommas(const std::vector<std::string>& items) { return joinTexts(items, ","); }

// The plain text form of a manifest member, trimmed; empty when the member is
// absent or null.
std::string manifestText(const JSON& manifest, const char* key) {
  // A manifest that is not an object, or one that lacks the key, yields empty text, and writeField
  // then leaves the row out.
  if (!manifest.is_object()) return "";
  auto found = manifest.find(key);
  if (found == manifest.end()) return "";
  std::string text = trimSpace(plainValue(*found));
  // A null member comes through plainValue as "<nil>", so that text is mapped to empty and a null
  // persona gets no row.
  return text == "<nil>" ? "" : text;
}

}  // namespace

// Falls back to plainValue only when the writer's finish fails. A default JSON value writes as
// "null".
std::string formatAny(const JSON& value) {
  JSONWriter w(JSONWriter::Style::indented);
  w.value(value);
  Result<std::string> text = w.finish();
  if (!text) return plainValue(value);
  return std::move(text).value();
}

std::string agentInvocationTitle(std::string_view status) {
  // Statuses match exactly and with case, so "Succeeded" or " running" get the bare title.
  if (status == "succeeded") return "Agent invocation succeeded";
  if (status == "failed" || status == "timeout" || status == "canceled") {
    return "Agent invocation failed";
  }
  if (status == "queued" || status == "running") return "Agent invocation running";
  return "Agent invocation";
}

// "%-28s %-22s %-16s %-10s %-12s %s"
std::optional<std::string> formatAgentsListResponse(std::string_view body) {
  // widths holds five entries for six columns, so the last column is written unpadded. Widths act
  // as minimums counted in code points. A longer cell pushes the rest of the row right by its
  // extra length, and one blank still separates the columns.
  auto agents = decodeList<cliAgent>(body);
  if (!agents) return std::nullopt;
  // An empty list answers a sentence instead of a bare header.
  if (agents->empty()) return std::string("No agents.");
  const auto widths = {std::size_t{28}, std::size_t{22}, std::size_t{16}, std::size_t{10},
                       std::size_t{12}};
  std::string text = tableLine({"AGENT", "NAME", "TYPE", "VISIBILITY", "STATUS", "LATEST"}, widths);
  for (const cliAgent& agent : *agents) {
    // Only the name is cut to its column width; the other cells may overflow.
    text += tableLine({agent.ID, truncateText(agent.Name, 22), agent.Type, agent.Visibility,
                       agent.Status, agent.LatestVersionID},
                      widths);
  }
  // Drops the newline that tableLine leaves after the last row.
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatAgentResponse(std::string_view body) {
  auto agent = decodeData<cliAgent>(body);
  // An empty ID refuses the reply, but a blank one such as " " is accepted.
  if (!agent || agent->ID.empty()) return std::nullopt;
  std::string text = "Agent\n";
  writeField(text, "agent", agent->ID);
  writeField(text, "name", agent->Name);
  writeField(text, "type", agent->Type);
  writeField(text, "visibility", agent->Visibility);
  writeField(text, "status", agent->Status);
  writeField(text, "latest version", agent->LatestVersionID);
  const cliAgentPublicConfig& config = agent->PublicConfig;
  // The budget row appears only for a positive amount, so a budget of 0 and a missing config look
  // alike.
  if (config.MaxBudgetCredits > 0) {
    writeField(text, "max budget", formatCredits(config.MaxBudgetCredits));
  }
  if (!config.AllowedCapabilities.empty()) {
    writeField(text, "allowed capabilities", joinedCommas(config.AllowedCapabilities));
  }
  // The hint depends on whether a version exists. An agent with one is offered invoke; one without
  // is pointed at deploy.
  if (!agent->LatestVersionID.empty()) {
    writeNext(text, {"orvanta agents invoke " + agent->ID + " --input '{}'"});
  } else {
    writeNext(text, {"orvanta agents deploy " + agent->ID + " --manifest agent.json"});
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatAgentVersionResponse(std::string_view body) {
  auto version = decodeData<cliAgentVersion>(body);
  if (!version || version->ID.empty()) return std::nullopt;
  std::string text = "Agent version\n";
  writeField(text, "version", version->ID);
  writeField(text, "agent", version->AgentID);
  // A version number of 0 has no row here, unlike the versions table, which prints "v0".
  if (version->Version > 0) writeField(text, "number", "v" + std::to_string(version->Version));
  writeField(text, "type", version->Type);
  writeField(text, "runtime", version->Runtime);
  writeField(text, "build", version->BuildStatus);
  writeField(text, "entrypoint", version->Entrypoint);
  if (version->TimeoutSeconds > 0) {
    writeField(text, "timeout", std::to_string(version->TimeoutSeconds) + "s");
  }
  // The hint is written even when AgentID is empty.
  writeNext(text, {"orvanta agents invoke " + version->AgentID + " --input '{}'"});
  return trimTrailingNewlines(text);
}

// "%-28s %-8s %-16s %-10s %-12s %s"
std::optional<std::string> formatAgentVersionsResponse(std::string_view body) {
  auto versions = decodeList<cliAgentVersion>(body);
  if (!versions) return std::nullopt;
  if (versions->empty()) return std::string("No agent versions.");
  const auto widths = {std::size_t{28}, std::size_t{8}, std::size_t{16}, std::size_t{10},
                       std::size_t{12}};
  std::string text =
      tableLine({"VERSION", "NUMBER", "TYPE", "RUNTIME", "BUILD", "ENTRYPOINT"}, widths);
  for (const cliAgentVersion& version : *versions) {
    // The entrypoint is cut at 40 even though it is the unpadded last column.
    text += tableLine({version.ID, "v" + std::to_string(version.Version), version.Type,
                       version.Runtime, version.BuildStatus, truncateText(version.Entrypoint, 40)},
                      widths);
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatAgentInvocationResponse(std::string_view body) {
  auto run = decodeData<cliAgentInvocation>(body);
  if (!run || run->ID.empty()) return std::nullopt;
  std::string text = agentInvocationTitle(run->Status) + "\n";
  writeField(text, "invocation", run->ID);
  writeField(text, "agent", run->AgentID);
  writeField(text, "version", run->VersionID);
  writeField(text, "status", run->Status);
  if (run->DurationMillis > 0) {
    writeField(text, "duration", std::to_string(run->DurationMillis) + "ms");
  }
  // The charged total wins when it is positive, and the runtime cost shows only when nothing was
  // charged. With a total of 3 and a cost of 2, the row reads "charged: 3 credits" and the cost is
  // not shown.
  if (run->TotalChargedCredits > 0) {
    writeField(text, "charged", formatCredits(run->TotalChargedCredits));
  } else if (run->CostCredits > 0) {
    writeField(text, "runtime cost", formatCredits(run->CostCredits));
  }
  writeField(text, "sandbox", run->SandboxID);
  writeField(text, "error", run->Error);
  // Output is shown as indented JSON, so text output appears quoted.
  if (run->Output) writeBlock(text, "Output:", formatAny(*run->Output));
  // A block appears only when the text is not blank after trimming. Each block is cut at 1200 with
  // the "..." included.
  if (!trimSpaceView(run->Stdout).empty()) {
    writeBlock(text, "Stdout:", truncateText(run->Stdout, 1200));
  }
  if (!trimSpaceView(run->Stderr).empty()) {
    writeBlock(text, "Stderr:", truncateText(run->Stderr, 1200));
  }
  // Only the two exact in-progress statuses get a poll hint.
  if (run->Status == "running" || run->Status == "queued") {
    writeNext(text, {"orvanta agents invocation " + run->ID});
  }
  return trimTrailingNewlines(text);
}

// "%-28s %-16s %s"
std::optional<std::string> formatAgentMemoriesResponse(std::string_view body) {
  auto memories = decodeList<cliAgentMemory>(body);
  if (!memories) return std::nullopt;
  if (memories->empty()) return std::string("No agent memories.");
  const auto widths = {std::size_t{28}, std::size_t{16}};
  std::string text = tableLine({"MEMORY", "UPDATED", "CONTENT"}, widths);
  for (const cliAgentMemory& memory : *memories) {
    // UPDATED falls back to the creation time when the update time is empty, and a blank one
    // counts as empty too. Times are shown in local time, and the content is folded to one line
    // and cut at 80.
    std::string updated = formatTimestampTable(firstNonEmpty({memory.UpdatedAt, memory.CreatedAt}));
    text += tableLine({memory.ID, updated, truncateText(oneLine(memory.Content), 80)}, widths);
  }
  return trimTrailingNewlines(text);
}

// "%-8d %-24s %-16s %s"
std::optional<std::string> formatAgentEventsResponse(std::string_view body) {
  auto events = decodeList<cliAgentEvent>(body);
  if (!events) return std::nullopt;
  if (events->empty()) return std::string("No agent events.");
  const auto widths = {std::size_t{8}, std::size_t{24}, std::size_t{16}};
  std::string text = tableLine({"SEQ", "TYPE", "CREATED", "SUMMARY"}, widths);
  for (const cliAgentEvent& event : *events) {
    // The payload is written by formatAny, folded onto one line and cut at 90. A null payload
    // shows as "null".
    text += tableLine(
        {std::to_string(event.Sequence), event.EventType, formatTimestampTable(event.CreatedAt),
         truncateText(oneLine(formatAny(event.Payload)), 90)},
        widths);
  }
  return trimTrailingNewlines(text);
}

// "%-28s %-18s %-28s %s"
std::optional<std::string> formatAgentArtifactsResponse(std::string_view body) {
  auto artifacts = decodeList<cliAgentArtifact>(body);
  if (!artifacts) return std::nullopt;
  if (artifacts->empty()) return std::string("No agent artifacts.");
  const auto widths = {std::size_t{28}, std::size_t{18}, std::size_t{28}};
  std::string text = tableLine({"ARTIFACT", "TYPE", "PATH", "URL"}, widths);
  for (const cliAgentArtifact& artifact : *artifacts) {
    // The path is cut to 28, which matches its column, so the path never pushes the URL column
    // right.
    text += tableLine(
        {artifact.ID, artifact.ContentType, truncateText(artifact.Path, 28), artifact.URL}, widths);
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatAgentSoulResponse(std::string_view body) {
  auto soul = decodeData<cliAgentSoul>(body);
  // Here the agent ID, not an ID member, decides whether the reply is recognised.
  if (!soul || soul->AgentID.empty()) return std::nullopt;
  std::string text = "Agent soul\n";
  writeField(text, "agent", soul->AgentID);
  writeField(text, "version", soul->VersionID);
  if (soul->Version > 0) writeField(text, "number", "v" + std::to_string(soul->Version));
  writeField(text, "template", soul->Template);
  if (soul->TimeoutSeconds > 0) {
    writeField(text, "timeout", std::to_string(soul->TimeoutSeconds) + "s");
  }
  // Persona and model come from the free-form manifest, and only the persona is cut, at 80.
  writeField(text, "persona", truncateText(manifestText(soul->Manifest, "persona"), 80));
  writeField(text, "model", manifestText(soul->Manifest, "model"));
  // The Agent.md row is always written, as a byte count: "# Hi\n" gives "5 bytes".
  writeField(text, "Agent.md", std::to_string(soul->AgentMD.size()) + " bytes");
  std::vector<std::string> skillNames;
  // Skills are listed by name whether or not they came with files.
  for (const cliAgentSoulSkill& skill : soul->Skills) skillNames.push_back(skill.Name);
  if (!skillNames.empty()) writeField(text, "skills", joinedCommas(skillNames));
  if (!soul->Memories.empty()) writeField(text, "memories", std::to_string(soul->Memories.size()));
  if (!soul->ProjectFiles.empty()) {
    writeField(text, "project files", std::to_string(soul->ProjectFiles.size()));
  }
  const std::string& id = soul->AgentID;
  writeNext(text, {"orvanta agents soul agent-md set " + id + " ./Agent.md",
                   "orvanta agents soul skill set " + id + " <name> ./skills/<name>",
                   "orvanta agents invoke " + id + " --input '{}'"});
  return trimTrailingNewlines(text);
}

// The printers differ only in the formatter they hand to printRendered; with json the body is
// printed as it came.
void printAgentsListResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentsListResponse);
}

void printAgentResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentResponse);
}

void printAgentVersionResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentVersionResponse);
}

void printAgentVersionsResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentVersionsResponse);
}

void printAgentInvocationResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentInvocationResponse);
}

void printAgentMemoriesResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentMemoriesResponse);
}

void printAgentEventsResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentEventsResponse);
}

void printAgentArtifactsResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentArtifactsResponse);
}

void printAgentSoulResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatAgentSoulResponse);
}

// Never decodes the body, so even text that is not JSON prints "Memory deleted.".
void printAgentMemoryDeleteResponse(Console& console, std::string_view body, bool json) {
  if (json) {
    printJSON(console, body);
    return;
  }
  console.out("Memory deleted.\n");
}

}  // namespace orvanta::cli
