// The checks of a manifest's operations, taken one at a time as they are
// read and settled once the whole manifest is known. What an operation's
// checks need of the rest of the manifest (its env and secrets, which may
// come later in the text) is kept as small notes, not the operation itself,
// so a large manifest can be validated without holding its operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/dynamicservice/manifest.h"

namespace orvanta::dynamicservice {

class OperationChecks {
 public:
  // Operation `index` of the list: 0, 1, ... in turn; an index below the
  // count starts the list over from there (a reader reading it again).
  void take(std::size_t index, const OperationSpec& op);

  std::size_t count() const { return summaries_.size(); }
  // The first operation's trimmed id, or "" when there is none.
  std::string firstID() const;

  // Settles the checks against the whole manifest: each operation's
  // messages in turn, then whether the default operation exists, appended
  // to `out`; the summaries move into `report`, whose default_operation
  // must be set.
  void settle(const ManifestFields& m, ValidationReport& report, std::vector<std::string>& out);

 private:
  enum class NoteKind : std::uint8_t {
    message,   // a finished message: `value` indexes messages_
    urlEnv,    // an env the execution URL names: its default must not be http
    env,       // a reference that must name a declared env
    secret,    // ... a declared secret
    variable,  // ... a declared env or secret
  };
  struct Note {
    std::uint32_t operation;
    NoteKind kind;
    std::uint8_t place;   // which member a reference is in (references only)
    std::uint32_t value;  // a message or a name, by number
  };

  void note(NoteKind kind, std::uint8_t place, std::string_view name);
  void message(std::string text);
  void noteURL(const std::string& url);
  void noteReferences(const ExecutionSpec& execution);
  void forget(std::size_t fromOperation);
  void settleNote(const ManifestFields& m, const Note& note, bool& urlSettled,
                  std::vector<std::string>& out) const;
  std::vector<bool> duplicatedIDs() const;

  // What the summary of an operation takes from it; the rest of the summary
  // follows from these and the manifest.
  struct Taken {
    std::string id;  // trimmed
    std::string action;
    std::string method;
    std::string url;
  };

  std::deque<Taken> summaries_;
  std::vector<Note> notes_;  // in operation order
  std::vector<std::string> messages_;
  std::unordered_map<std::string, std::uint32_t> nameNumbers_;
  std::vector<const std::string*> names_;  // the keys above, by number
};

}  // namespace orvanta::dynamicservice
