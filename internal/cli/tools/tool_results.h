// Tool results as text: the renderer of a reply is picked from the tool's id
// (and, for provisioning tools, its kind) in a table of renderers. This
// folder builds the table of its own renderers; the program's root adds
// those of the families of higher folders, so this folder never names them,
// and hands the whole to the families that print tool results.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/tools/tool_reply_masks.h"
#include "internal/cli/tools/tool_runner.h"
#include "internal/support/console.h"
#include "internal/support/error.h"

namespace orvanta::cli {

// A renderer's contract: the text of a raw reply body (without a trailing
// newline), or nothing when the body is not the kind of reply it knows.
using toolReplyFormat = std::function<std::optional<std::string>(std::string_view body)>;

// Prints a reply that no renderer recognised, in place of the re-indented
// body; it may refuse to print and answer an error instead.
using toolReplyFallback = std::function<Status(Console& console, std::string_view body)>;

// The tools one renderer serves: a tool matches when its id is one of `ids`
// or begins with one of `idPrefixes`, or its kind is one of `kinds`.
// Every comparison is exact and case-sensitive.
struct toolRendererEntry {
  std::vector<std::string> ids;
  std::vector<std::string> idPrefixes;
  std::vector<std::string> kinds;
  toolReplyFormat format;
  toolReplyFallback unrecognised;  // optional
};

// An entry for exact tool ids.
toolRendererEntry toolRendererForIDs(std::vector<std::string> ids, toolReplyFormat format);

bool toolRendererMatches(const toolRendererEntry& entry, std::string_view toolID,
                         std::string_view toolKind);

// Renderers in the order they are tried: the first matching one that
// recognises the reply wins, so a renderer that does not know a reply lets
// the later ones try.
class toolRendererTable {
 public:
  void add(toolRendererEntry entry) { entries_.push_back(std::move(entry)); }

  std::optional<std::string> format(std::string_view toolID, std::string_view toolKind,
                                    std::string_view body) const;
  // The text of the first recognising renderer plus a newline; else the
  // fallback of the first matching entry that has one; else the body
  // re-indented (unchanged when it is not JSON) plus a newline.
  Status print(Console& console, std::string_view toolID, std::string_view toolKind,
               std::string_view body) const;

 private:
  std::vector<toolRendererEntry> entries_;
};

// The renderers of provisioning, credit and resource replies: first the
// provisioning group (kind "provision", ids beginning "provisioning.", and
// the provisioning-backed tools), then the job list, credits and resources.
toolRendererTable builtInToolRenderers();

// A call result as text through the table.
Status printToolHumanResponse(Console& console, const toolRendererTable& renderers,
                              const toolCallResult& result);

// What the program knows of the replies of particular tools: the renderers
// that show them as text and the masks of those that hold secrets. The root
// builds one and hands it to the families that call tools or print results.
struct toolResultTables {
  toolRendererTable renderers;
  toolReplyMasks masks;
};

// The tables of this folder alone: its renderers and no masks.
toolResultTables builtInToolResultTables();

}  // namespace orvanta::cli
