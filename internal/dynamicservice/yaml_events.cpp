/*
 * Reads the first document of a YAML text as a stream of YAMLEvents, with each alias expanded in
 * place into the events of the node it names. YAMLEventReader forwards to Impl. Impl pulls
 * libfyaml events through EventStream and keeps only a stack of open containers and per-depth key
 * sets, not a node table. Events of anchored nodes, including everything nested in an anchored
 * container, are copied into recorded_ and recordedText_. An alias pushes a range on replay_, and
 * next() drains replay_ before pulling the parser again. Once next() reports the end, finish()
 * drains the remaining text and reports any syntax error.
 */
#include "internal/dynamicservice/yaml_events.h"

#include <libfyaml.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "internal/dynamicservice/yaml_text_check.h"
#include "internal/dynamicservice/yaml_value.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

std::string lineText(std::uint32_t line) { return "yaml: line " + std::to_string(line) + ": "; }

template <class T>
T saturatingAdd(T a, T b) {
  // Clamps at the maximum: for uint32, 4294967290 + 10 gives 4294967295 instead of wrapping to 4.
  return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : a + b;
}

std::string_view tokenText(struct fy_token* token) {
  // Absent tokens, such as an untagged scalar's tag, read as an empty view.
  if (token == nullptr) return {};
  std::size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  return text == nullptr ? std::string_view() : std::string_view(text, length);
}

}  // namespace

// The reader's parts, in a namespace of their own (the reader's fields need
// types with a name outside this file's).
namespace yamlevents {

struct ParserDeleter {
  void operator()(struct fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct DiagDeleter {
  void operator()(struct fy_diag* diag) const { fy_diag_destroy(diag); }
};

// Hands the parser's events out one at a time and frees each in turn.
class EventStream {
 public:
  explicit EventStream(std::string_view bytes) {
    struct fy_diag_cfg diagConfig {};
    fy_diag_cfg_default(&diagConfig);
    diagConfig.fp = nullptr;
    diagConfig.output_fn = nullptr;
    diagConfig.colorize = false;
    diag_.reset(fy_diag_create(&diagConfig));
    // Errors are kept in the collector, since printing is off, so failure() can read the first
    // one.
    if (diag_) fy_diag_set_collect_errors(diag_.get(), true);
    struct fy_parse_cfg config {};
    config.flags = static_cast<enum fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                        FYPCF_JSON_NONE);
    config.diag = diag_.get();
    parser_.reset(fy_parser_create(&config));
    // Input the parser refuses leaves parser_ null, and ready() reports false.
    if (parser_ && fy_parser_set_string(parser_.get(), bytes.data(), bytes.size()) != 0) {
      parser_.reset();
    }
  }
  // Runs before the members are destroyed, so parser_ is still there to free the last event.
  ~EventStream() { release(); }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  bool ready() const { return parser_ != nullptr; }

  // The next event, or null at the end of the stream or on an error.
  struct fy_event* next() {
    // Freeing first means each returned event lives only until the following call.
    release();
    current_ = fy_parser_parse(parser_.get());
    return current_;
  }

  // The parser's first error, when it stopped on one.
  std::optional<std::string> failure() const {
    // Null when parsing ended cleanly; otherwise the first collected error with its line and
    // column.
    if (!fy_parser_get_stream_error(parser_.get())) return std::nullopt;
    if (diag_) {
      void* iterator = nullptr;
      if (struct fy_diag_error* error = fy_diag_errors_iterate(diag_.get(), &iterator)) {
        return "yaml: line " + std::to_string(error->line) + ", column " +
               std::to_string(error->column) + ": " + (error->msg ? error->msg : "syntax error");
      }
    }
    return std::string("yaml: the text is not valid YAML");
  }

 private:
  void release() {
    if (current_ != nullptr) fy_parser_event_free(parser_.get(), current_);
    current_ = nullptr;
  }

  // Destroyed after parser_, which was created with this collector in its config.
  std::unique_ptr<struct fy_diag, DiagDeleter> diag_;
  std::unique_ptr<struct fy_parser, ParserDeleter> parser_;
  struct fy_event* current_ = nullptr;
};

// One event of an anchored node, kept for the aliases that repeat it.
struct Recorded {
  YAMLEventKind kind = YAMLEventKind::scalar;
  // Set on an entry written for an alias met while recording; replay descends into its anchor's
  // range instead of yielding the entry itself.
  bool alias = false;
  YAMLScalarType type = YAMLScalarType::text;
  std::uint32_t line = 0;
  // Scalars: their text in the recorded text. Aliases: the events of their
  // anchor's node.
  std::uint32_t begin = 0;
  std::uint32_t length = 0;
};

// A node as its parent sees it once it is complete.
struct Child {
  // False for containers, which the key check rejects as mapping keys.
  bool scalar = true;
  std::uint32_t line = 0;
  std::uint32_t height = 0;        // levels below it, aliases expanded
  std::uint32_t expandedSize = 1;  // nodes, aliases expanded (saturating)
  std::string_view text;           // scalars
};

// An anchored node: its events in the record, and how it counts where an
// alias repeats it (the text of a scalar is read from the record).
struct Anchor {
  bool open = false;  // its node has not ended yet
  // Index of the node's first event in recorded_, and the number of events it spans, start and end
  // included.
  std::uint32_t begin = 0;
  std::uint32_t count = 0;
  Child node;
};

// A container whose end has not come yet.
struct Open {
  YAMLEventKind kind = YAMLEventKind::sequence;
  std::uint32_t line = 0;
  // Both start as for an empty container; placed() raises them as children complete.
  std::uint32_t height = 1;
  std::uint32_t expandedSize = 1;
  // Children placed so far; an even count in a mapping means the next child is a key.
  std::uint32_t children = 0;
  std::string anchor;
  // Where this container's events begin in recorded_; set only when it is anchored.
  std::uint32_t recordBegin = 0;
  std::string keyFailure;  // mappings: the first key that fails, told at the end
};

struct Frame {
  // The next recorded_ index to replay and the index one past the last.
  std::uint32_t next;
  std::uint32_t end;
};

}  // namespace yamlevents

class YAMLEventReader::Impl {
  using EventStream = yamlevents::EventStream;
  using Recorded = yamlevents::Recorded;
  using Child = yamlevents::Child;
  using Anchor = yamlevents::Anchor;
  using Open = yamlevents::Open;
  using Frame = yamlevents::Frame;

 public:
  // events_ is built first even for input that then fails the checks; a failure set here makes
  // every next() return a default event and finish() return that failure.
  explicit Impl(std::string_view bytes) : events_(bytes) {
    if (bytes.size() > std::numeric_limits<std::int32_t>::max()) {
      fail("yaml: the text is too large");
    } else if (Status checked = checkYAMLText(bytes); !checked) {
      failure_ = checked.error();
    } else if (!events_.ready()) {
      fail("yaml: cannot start the parser");
    }
  }

  const YAMLEvent& next() {
    for (;;) {
      if (!replay_.empty()) {
        // A null result only means that a frame was popped or a nested one pushed, so the loop
        // tries again before touching the parser.
        if (const YAMLEvent* event = replayed()) return *event;
        continue;
      }
      // After the document ends or a failure, every call returns a default event.
      if (ended_ || failure_) return done();
      struct fy_event* event = events_.next();
      // A null event is either the end of the stream or a parse error; finish() tells them apart.
      if (event == nullptr) return end();
      const struct fy_mark* mark = fy_event_start_mark(event);
      const std::uint32_t line = mark != nullptr ? static_cast<std::uint32_t>(mark->line + 1) : 0;
      switch (event->type) {
        case FYET_SCALAR:
          return scalar(event, line);
        case FYET_ALIAS:
          // A successful alias yields nothing itself; the loop goes on and returns the first event
          // of its replay.
          if (!alias(event, line)) return done();
          continue;
        case FYET_SEQUENCE_START:
          return open(YAMLEventKind::sequence, event->sequence_start.anchor, line);
        case FYET_MAPPING_START:
          return open(YAMLEventKind::mapping, event->mapping_start.anchor, line);
        case FYET_SEQUENCE_END:
        case FYET_MAPPING_END:
          return close();
        case FYET_DOCUMENT_END:
        case FYET_STREAM_END:
          // The first document's end stops reading; later documents are left for finish() to
          // drain.
          return end();
        default:
          continue;
      }
    }
  }

  Status finish() {
    if (failure_) return *failure_;
    // Pulls every remaining event so a syntax error after the point reached, even in a later
    // document, still fails.
    while (events_.next() != nullptr) {
    }
    if (auto failure = events_.failure()) return Error(*failure);
    return okStatus();
  }

 private:
  const YAMLEvent& done() {
    // current_ is replaced on each call, so a returned reference shows only the latest event.
    current_ = YAMLEvent{};
    return current_;
  }
  const YAMLEvent& end() {
    ended_ = true;
    return done();
  }
  const YAMLEvent& fail(std::string message) {
    // Only the first failure is kept; dropping replay_ keeps next() from yielding more recorded
    // events.
    if (!failure_) failure_ = Error(std::move(message));
    replay_.clear();
    return done();
  }

  const YAMLEvent& scalar(struct fy_event* event, std::uint32_t line) {
    const std::string_view text = tokenText(event->scalar.value);
    const std::string_view tag = tokenText(event->scalar.tag);
    const bool forcedText = fy_token_scalar_style(event->scalar.value) != FYSS_PLAIN ||
                            tag == "tag:yaml.org,2002:str" || tag == "!";
    current_ = YAMLEvent{YAMLEventKind::scalar,
                         forcedText ? YAMLScalarType::text : resolvePlainScalar(text), line, text};
    // current_ is built before the check so that the failure path can overwrite it; this is open's
    // bound applied at the current depth.
    if (open_.size() > maxYAMLDepth) return depthFailure(line);
    sourceNodes_ += 1;
    const bool anchored = event->scalar.anchor != nullptr;
    // Recorded when the scalar is anchored itself, or when it sits inside an anchored container
    // that is recording.
    if (anchored || recording_ > 0) record(current_);
    if (anchored) {
      // The anchor's range is the one event just recorded; its text stays empty here and is read
      // from the record when an alias uses it.
      anchors_[std::string(tokenText(event->scalar.anchor))] =
          Anchor{false, size(recorded_) - 1, 1, Child{true, line, 0, 1, {}}};
    }
    // The parser's text is passed only to the key check, which copies it into a string.
    placed(Child{true, line, 0, 1, text});
    return current_;
  }

  const YAMLEvent& open(YAMLEventKind kind, struct fy_token* anchor, std::uint32_t line) {
    if (open_.size() + 1 > maxYAMLDepth) return depthFailure(line);
    sourceNodes_ += 1;
    Open frame;
    frame.kind = kind;
    frame.line = line;
    if (anchor != nullptr) frame.anchor = std::string(tokenText(anchor));
    current_ = YAMLEvent{kind, YAMLScalarType::text, line, {}};
    // An anchored container starts recording at its own start event. Marking the name open makes
    // aliases to it inside the container fail; this also holds when the name is a redefinition of
    // an anchor that was closed earlier. Nested anchors share recorded_, and an outer range
    // encloses an inner one.
    if (!frame.anchor.empty()) {
      frame.recordBegin = size(recorded_);
      anchors_[frame.anchor].open = true;
      recording_ += 1;
    }
    if (recording_ > 0) record(current_);
    // Reset before the push, so the set's index matches this frame's place in open_.
    if (kind == YAMLEventKind::mapping) resetKeys(open_.size());
    open_.push_back(std::move(frame));
    return current_;
  }

  const YAMLEvent& close() {
    Open frame = std::move(open_.back());
    open_.pop_back();
    // A bad key found earlier is reported here, at the mapping's end, not where the key appeared.
    if (!frame.keyFailure.empty()) return fail(std::move(frame.keyFailure));
    current_ = YAMLEvent{YAMLEventKind::end, YAMLScalarType::text, frame.line, {}};
    // Recorded before recording_ drops, so an anchored container's range includes its own end
    // event.
    if (recording_ > 0) record(current_);
    const Child node{false, frame.line, frame.height, frame.expandedSize, {}};
    if (!frame.anchor.empty()) {
      recording_ -= 1;
      // For a container whose start is at index 1 with two scalar children, the end is at 4, so
      // the count is 4.
      anchors_[frame.anchor] =
          Anchor{false, frame.recordBegin, size(recorded_) - frame.recordBegin, node};
    }
    placed(node);
    return current_;
  }

  bool alias(struct fy_event* event, std::uint32_t line) {
    const std::string name(tokenText(event->alias.anchor));
    auto found = anchors_.find(name);
    if (found == anchors_.end()) {
      fail(lineText(line) + "unknown anchor " + quote(name) + " referenced");
      return false;
    }
    const Anchor& target = found->second;
    if (target.open) {
      fail(lineText(line) + "alias *" + name + " refers to a node that contains it");
      return false;
    }
    // The alias adds the target's whole height below the current depth.
    if (open_.size() + target.node.height > maxYAMLDepth) {
      depthFailure(line);
      return false;
    }
    aliasNodes_ = saturatingAdd<std::uint64_t>(aliasNodes_, target.node.expandedSize);
    // The allowance grows with the file: a 3000000-node file may expand by 3000000 nodes, while a
    // small one may expand by aliasExpansionFloor.
    const std::uint64_t bound = std::max(aliasExpansionFloor, sourceNodes_);
    if (aliasNodes_ > bound) {
      fail(lineText(line) + "aliases expand the document past " + std::to_string(bound) + " nodes");
      return false;
    }
    // Inside a recording, the alias is stored as one reference to its anchor's range, not as a
    // copy, so the text is not duplicated.
    if (recording_ > 0) {
      recorded_.push_back(Recorded{YAMLEventKind::scalar, true, YAMLScalarType::text, line,
                                   target.begin, target.count});
    }
    replay_.push_back(Frame{target.begin, target.begin + target.count});
    Child node = target.node;
    // For a scalar anchor, the first recorded event carries the text the key check needs; a
    // container's start event has none.
    node.text = recordedText(recorded_[target.begin]);
    placed(node);
    return true;
  }

  // The next event of the aliases being repeated, or null when a frame ran out.
  const YAMLEvent* replayed() {
    Frame& frame = replay_.back();
    if (frame.next == frame.end) {
      replay_.pop_back();
      return nullptr;
    }
    // For &s v followed by &l [*s, 2], recorded_ holds v, start, alias(0,1), 2, end, and l spans 1
    // to 5. Replaying *l yields the start, descends to v, then yields 2 and the end.
    const Recorded& r = recorded_[frame.next++];
    if (r.alias) {
      replay_.push_back(Frame{r.begin, r.begin + r.length});
      return nullptr;
    }
    // Replayed events bypass scalar(), open() and close(), because the alias already counted the
    // node in placed(), and they are not recorded again.
    current_ = YAMLEvent{r.kind, r.type, r.line, recordedText(r)};
    return &current_;
  }

  // A complete node joins its parent: heights, sizes and keys.
  void placed(const Child& node) {
    // The root has no parent to update.
    if (open_.empty()) return;
    Open& parent = open_.back();
    parent.height = std::max(parent.height, node.height + 1);
    parent.expandedSize = saturatingAdd(parent.expandedSize, node.expandedSize);
    // Mapping children alternate key and value, so an even count before this child marks a key;
    // only the first bad key is kept.
    const bool isKey = parent.kind == YAMLEventKind::mapping && parent.children % 2 == 0;
    parent.children += 1;
    if (isKey && parent.keyFailure.empty()) parent.keyFailure = keyFailure(node);
  }

  std::string keyFailure(const Child& key) {
    if (!key.scalar) return lineText(key.line) + "a mapping key must be a scalar";
    // Keys compare by text alone, so plain 1 and quoted '1' clash; the set is the parent's, at
    // depth open_.size() - 1.
    auto [where, inserted] = keysAt(open_.size() - 1).emplace(std::string(key.text), key.line);
    if (inserted) return {};
    return lineText(key.line) + "mapping key " + quote(key.text) + " already defined at line " +
           std::to_string(where->second);
  }

  // The keys seen so far in the open mapping at this depth. A set is kept
  // for the next mapping at the same depth, but for a large one, whose
  // clearing would cost as much as its size each time.
  std::unordered_map<std::string, std::uint32_t>& keysAt(std::size_t depth) { return keys_[depth]; }
  void resetKeys(std::size_t depth) {
    // keys_ grows to cover each new depth and never shrinks, so sets are reused across mappings.
    if (keys_.size() <= depth) keys_.resize(depth + 1);
    auto& keys = keys_[depth];
    if (keys.bucket_count() > 64) {
      keys = {};
    } else {
      keys.clear();
    }
  }

  const YAMLEvent& depthFailure(std::uint32_t line) {
    return fail(lineText(line) + "nesting is deeper than " + std::to_string(maxYAMLDepth) +
                " levels");
  }

  void record(const YAMLEvent& event) {
    // begin and length here are offsets in recordedText_; alias entries, written in alias(), use
    // them as recorded_ indices instead.
    Recorded r{event.kind,          false,
               event.type,          event.line,
               size(recordedText_), static_cast<std::uint32_t>(event.text.size())};
    recordedText_.append(event.text);
    recorded_.push_back(r);
  }
  std::string_view recordedText(const Recorded& r) const {
    return std::string_view(recordedText_).substr(r.begin, r.length);
  }
  template <class C>
  static std::uint32_t size(const C& container) {
    return static_cast<std::uint32_t>(container.size());
  }

  EventStream events_;
  YAMLEvent current_;
  std::optional<Error> failure_;
  bool ended_ = false;
  std::vector<Open> open_;
  std::vector<std::unordered_map<std::string, std::uint32_t>> keys_;
  std::unordered_map<std::string, Anchor> anchors_;
  // Shared by all anchors; a later recording appends, so earlier ranges stay valid.
  std::vector<Recorded> recorded_;
  std::string recordedText_;
  // A stack of ranges being replayed; an alias met during replay pushes its own range on top.
  std::vector<Frame> replay_;
  std::uint32_t recording_ = 0;  // open anchored containers
  std::uint64_t sourceNodes_ = 0;
  std::uint64_t aliasNodes_ = 0;
};

YAMLEventReader::YAMLEventReader(std::string_view bytes) : impl_(std::make_unique<Impl>(bytes)) {}
YAMLEventReader::~YAMLEventReader() = default;
const YAMLEvent& YAMLEventReader::next() { return impl_->next(); }
Status YAMLEventReader::finish() { return impl_->finish(); }

}  // namespace orvanta::dynamicservice
