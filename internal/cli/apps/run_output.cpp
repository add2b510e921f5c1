// The text of an app command's invoke reply.
#include <tuple>

#include "internal/cli/apps/run.h"
#include "internal/cli/frame/output.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// decodeData fills these fields from the members named in jsonFields. The shown replies keep them
// inside a "data" member.
struct cliAppCommandInvocation {
  std::string Status;
  std::string HandoffURL;
  std::string OpenURL;
  std::string InvocationID;
  JSON Output;

  static constexpr auto jsonFields() {
    using R = cliAppCommandInvocation;
    return std::tuple{field("status", &R::Status), field("handoff_url", &R::HandoffURL),
                      field("open_url", &R::OpenURL), field("invocation_id", &R::InvocationID),
                      field("output", &R::Output)};
  }
};

bool hasMembers(const JSON& object) { return object.is_object() && !object.empty(); }

}  // namespace

std::optional<std::string> formatRunResponse(std::string_view body) {
  auto invocation = decodeData<cliAppCommandInvocation>(body);
  // Without a status there is nothing to say about the run: the reply is
  // shown whole instead.
  if (!invocation || invocation->Status.empty()) return std::nullopt;
  std::string text;
  // The status is compared exactly, so "Completed" falls to the last branch and is shown only as a
  // status line.
  if (invocation->Status == "completed") {
    text = "Command completed.\n";
    // The expected texts show writeField adding an indented "name: value" line, with the value
    // trimmed and empty values left out.
    writeField(text, "open_url", invocation->OpenURL);
    // Output is printed only when it is an object with members.
    if (hasMembers(invocation->Output)) {
      JSONWriter w(JSONWriter::Style::indented);
      w.value(invocation->Output);
      auto output = w.finish();
      if (!output) return std::nullopt;
      text += *output + "\n";
    }
  } else if (invocation->Status == "needs_handoff") {
    text = "Command needs human input.\n";
    writeField(text, "handoff_url", invocation->HandoffURL);
    writeField(text, "invocation_id", invocation->InvocationID);
  } else {
    // Any other status prints only itself; output and URLs are ignored.
    writeField(text, "status", invocation->Status);
  }
  return trimTrailingNewlines(text);
}

}  // namespace orvanta::cli
