/*
 * Reads the first document of a YAML text into a YamlDocument's flat tables by passing libfyaml's
 * events, one at a time, to YamlBuilder. EventStream owns the parser and its error collector, and
 * it frees each event when the next one is asked for. YamlBuilder keeps a stack of open containers
 * and one shared pending list of finished child indices. When a container closes, its children
 * move into children_ as one contiguous run. Anchors map names to node indices, so an alias places
 * an existing index again instead of copying nodes.
 */
#include "internal/dynamicservice/yaml_document.h"

#include <libfyaml.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "internal/dynamicservice/yaml_text_check.h"
#include "internal/dynamicservice/yaml_value.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

// Stored in anchors_ from a container's open until its close, so an alias met in between can be
// told apart from one to a finished node.
constexpr YamlIndex openAnchor = std::numeric_limits<YamlIndex>::max();

std::string lineText(std::uint32_t line) { return "yaml: line " + std::to_string(line) + ": "; }

template <class T>
T saturatingAdd(T a, T b) {
  // Clamps at the maximum instead of wrapping: for uint32, 4000000000 + 500000000 gives
  // 4294967295.
  return a > std::numeric_limits<T>::max() - b ? std::numeric_limits<T>::max() : a + b;
}

std::string_view tokenText(struct fy_token* token) {
  // A missing anchor, tag or value token reads as an empty view.
  if (token == nullptr) return {};
  std::size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  return text == nullptr ? std::string_view() : std::string_view(text, length);
}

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
    // Errors are collected instead of printed, so failure() can turn the first of them into the
    // message.
    struct fy_diag_cfg diagConfig {};
    fy_diag_cfg_default(&diagConfig);
    diagConfig.fp = nullptr;
    diagConfig.output_fn = nullptr;
    diagConfig.colorize = false;
    diag_.reset(fy_diag_create(&diagConfig));
    if (diag_) fy_diag_set_collect_errors(diag_.get(), true);
    struct fy_parse_cfg config {};
    config.flags = static_cast<enum fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                        FYPCF_JSON_NONE);
    config.diag = diag_.get();
    parser_.reset(fy_parser_create(&config));
    // A parser that cannot take the input is dropped, which makes ready() false.
    if (parser_ && fy_parser_set_string(parser_.get(), bytes.data(), bytes.size()) != 0) {
      parser_.reset();
    }
  }
  // Frees the last handed-out event while parser_ still exists, because members are destroyed only
  // after this body runs.
  ~EventStream() { release(); }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  bool ready() const { return parser_ != nullptr; }

  // The next event, or null at the end of the stream or on an error.
  struct fy_event* next() {
    // The previous event is freed first, so a pointer returned earlier is no longer valid after
    // this call.
    release();
    current_ = fy_parser_parse(parser_.get());
    return current_;
  }

  // The parser's first error, when it stopped on one.
  std::optional<std::string> failure() const {
    // Only the collector's first error is reported; with no collector or no collected error, the
    // generic text is used.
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

  // Declared before parser_, so it is destroyed after the parser that was given it in its config.
  std::unique_ptr<struct fy_diag, DiagDeleter> diag_;
  std::unique_ptr<struct fy_parser, ParserDeleter> parser_;
  struct fy_event* current_ = nullptr;
};

}  // namespace

// A scalar is added at once. A container's node is pushed at open with height 1, and it gets
// begin, length, height and expandedSize at close. Finished nodes wait in pending_ until their
// parent closes.
class YamlBuilder {
 public:
  // Room up front: growing the tables copies them into fresh memory, and a
  // node takes at least a few bytes of text. Reserved memory that is never
  // used is never touched.
  YamlBuilder(YamlDocument& document, std::size_t textBytes) : doc_(document) {
    doc_.text_.reserve(textBytes);
    // For 800 bytes of text this reserves 116 node slots and 116 child slots.
    doc_.nodes_.reserve(textBytes / 8 + 16);
    doc_.children_.reserve(textBytes / 8 + 16);
  }

  Status scalar(struct fy_event* event, std::uint32_t line) {
    YamlNode n;
    n.kind = YamlKind::scalar;
    n.line = line;
    const std::string_view value = tokenText(event->scalar.value);
    const std::string_view tag = tokenText(event->scalar.tag);
    // Style and tag alone decide this: a quoted 'true' or !!str true stays text, while a plain
    // true goes to resolvePlainScalar.
    n.forcedText = fy_token_scalar_style(event->scalar.value) != FYSS_PLAIN ||
                   tag == "tag:yaml.org,2002:str" || tag == "!";
    // The value is copied into text_, and the node keeps only its offset and length there.
    n.begin = static_cast<std::uint32_t>(doc_.text_.size());
    n.length = static_cast<std::uint32_t>(value.size());
    doc_.text_.append(value);
    n.type = n.forcedText ? YamlScalarType::text : resolvePlainScalar(value);
    // A scalar sits at the current depth, so it fails only when the open containers already exceed
    // the bound.
    ORV_TRY(checkDepth(0, line));
    const YamlIndex index = add(n);
    // Set after add, so the anchor names the scalar's own index; a later anchor with the same name
    // overwrites it, and aliases after that point use the new node.
    if (event->scalar.anchor != nullptr)
      anchors_[std::string(tokenText(event->scalar.anchor))] = index;
    return okStatus();
  }

  Status open(YamlKind kind, struct fy_token* anchor, std::uint32_t line) {
    ORV_TRY(checkDepth(1, line));
    YamlNode n;
    n.kind = kind;
    n.line = line;
    n.height = 1;
    // firstPending marks where this container's children start in pending_. Nested containers that
    // close first trim pending_ back to their own start, so this run stays contiguous.
    open_.push_back(Open{static_cast<YamlIndex>(doc_.nodes_.size()), pending_.size(),
                         anchor != nullptr ? std::string(tokenText(anchor)) : std::string()});
    doc_.nodes_.push_back(n);
    sourceNodes_ += 1;
    // Reserved now so that an alias to this anchor inside the container fails; close replaces the
    // sentinel with the real index.
    if (!open_.back().anchor.empty()) anchors_[open_.back().anchor] = openAnchor;
    return okStatus();
  }

  Status close() {
    Open frame = std::move(open_.back());
    open_.pop_back();
    YamlNode& n = doc_.nodes_[frame.index];
    const std::size_t count = pending_.size() - frame.firstPending;
    if (n.kind == YamlKind::mapping) ORV_TRY(checkKeys(frame.firstPending));
    n.begin = static_cast<std::uint32_t>(doc_.children_.size());
    n.length = static_cast<std::uint32_t>(count);
    for (std::size_t i = frame.firstPending; i < pending_.size(); ++i) {
      const YamlNode& child = doc_.nodes_[pending_[i]];
      // For {a: 1, b: [x, y]} the sequence gets height 1 and size 3, and the mapping gets height 2
      // and size 1+1+1+1+3 = 7. An alias child adds its target's full size, so aliases of aliases
      // compound here.
      n.height = std::max(n.height, child.height + 1);
      n.expandedSize = saturatingAdd(n.expandedSize, child.expandedSize);
    }
    // A nested container's run was written earlier, when it closed, so this run holds only this
    // container's own children.
    doc_.children_.insert(doc_.children_.end(),
                          pending_.begin() + static_cast<std::ptrdiff_t>(frame.firstPending),
                          pending_.end());
    pending_.resize(frame.firstPending);
    if (!frame.anchor.empty()) anchors_[frame.anchor] = frame.index;
    // Placed at close, so in the parent's pending run it sits where its start event appeared among
    // its siblings.
    place(frame.index);
    return okStatus();
  }

  Status alias(struct fy_event* event, std::uint32_t line) {
    const std::string name(tokenText(event->alias.anchor));
    auto found = anchors_.find(name);
    if (found == anchors_.end())
      return Error(lineText(line) + "unknown anchor " + quote(name) + " referenced");
    if (found->second == openAnchor) {
      return Error(lineText(line) + "alias *" + name + " refers to a node that contains it");
    }
    const YamlNode& target = doc_.nodes_[found->second];
    // The alias puts a subtree that is target.height levels tall below the current position, so
    // the whole height counts.
    ORV_TRY(checkDepth(target.height, line));
    aliasNodes_ = saturatingAdd<std::uint64_t>(aliasNodes_, target.expandedSize);
    // The bound grows with the file: a 10-node file may expand by 1000000 nodes, so 2000 aliases
    // to a 1000-node anchor (2000000) fail.
    if (aliasNodes_ > std::max(aliasExpansionFloor, sourceNodes_)) {
      return Error(lineText(line) + "aliases expand the document past " +
                   std::to_string(std::max(aliasExpansionFloor, sourceNodes_)) + " nodes");
    }
    // The target's index is placed again, so the node and its subtree are shared rather than
    // copied.
    place(found->second);
    return okStatus();
  }

  bool finished() const { return doc_.hasRoot_; }

 private:
  struct Open {
    YamlIndex index;
    std::size_t firstPending;
    std::string anchor;
  };

  YamlIndex add(const YamlNode& n) {
    const YamlIndex index = static_cast<YamlIndex>(doc_.nodes_.size());
    doc_.nodes_.push_back(n);
    sourceNodes_ += 1;
    place(index);
    return index;
  }

  void place(YamlIndex index) {
    if (open_.empty()) {
      doc_.root_ = index;
      doc_.hasRoot_ = true;
    } else {
      pending_.push_back(index);
    }
  }

  // A node `levels` deep below the current position must stay within the bound.
  Status checkDepth(std::size_t levels, std::uint32_t line) const {
    if (open_.size() + levels > maxYamlDepth) {
      return Error(lineText(line) + "nesting is deeper than " + std::to_string(maxYamlDepth) +
                   " levels");
    }
    return okStatus();
  }

  Status checkKeys(std::size_t firstPending) {
    seenKeys_.clear();
    // pending_ holds key, value, key, value..., so every second entry from firstPending is a key.
    for (std::size_t i = firstPending; i < pending_.size(); i += 2) {
      const YamlNode& key = doc_.nodes_[pending_[i]];
      if (key.kind != YamlKind::scalar)
        return Error(lineText(key.line) + "a mapping key must be a scalar");
      // Keys compare by text alone, so plain 1 and quoted '1' clash. The views point into text_,
      // and nothing is appended to text_ during this check.
      auto [where, inserted] = seenKeys_.emplace(doc_.text(key), key.line);
      if (!inserted) {
        return Error(lineText(key.line) + "mapping key " + quote(doc_.text(key)) +
                     " already defined at line " + std::to_string(where->second));
      }
    }
    return okStatus();
  }

  YamlDocument& doc_;
  std::vector<Open> open_;
  std::vector<YamlIndex> pending_;
  std::unordered_map<std::string, YamlIndex> anchors_;
  std::unordered_map<std::string_view, std::uint32_t> seenKeys_;
  std::uint64_t sourceNodes_ = 0;
  std::uint64_t aliasNodes_ = 0;
};

Result<YamlDocument> parseYamlDocument(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<std::int32_t>::max())
    return Error("yaml: the text is too large");
  ORV_TRY(checkYamlText(bytes));
  YamlDocument document;
  YamlBuilder builder(document, bytes.size());
  EventStream events(bytes);
  if (!events.ready()) return Error("yaml: cannot start the parser");
  int documents = 0;
  while (struct fy_event* event = events.next()) {
    if (event->type == FYET_DOCUMENT_START) ++documents;
    // Events before the first document start and after the second one are skipped, but the loop
    // keeps pulling them so a syntax error anywhere in the stream still fails.
    if (documents != 1) continue;  // later documents are parsed but not kept
    const struct fy_mark* mark = fy_event_start_mark(event);
    // libfyaml counts lines from 0; the stored line is 1-based, or 0 when the event has no mark.
    const std::uint32_t line = mark != nullptr ? static_cast<std::uint32_t>(mark->line + 1) : 0;
    Status step;
    switch (event->type) {
      case FYET_SCALAR:
        step = builder.scalar(event, line);
        break;
      case FYET_ALIAS:
        step = builder.alias(event, line);
        break;
      case FYET_SEQUENCE_START:
        step = builder.open(YamlKind::sequence, event->sequence_start.anchor, line);
        break;
      case FYET_MAPPING_START:
        step = builder.open(YamlKind::mapping, event->mapping_start.anchor, line);
        break;
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END:
        step = builder.close();
        break;
      default:
        break;
    }
    // The first builder error ends parsing at once, ahead of any later syntax error.
    if (!step) return step.error();
  }
  // A null event means either the end of the stream or a parse error; only the parser's error
  // state tells these apart.
  if (auto failure = events.failure()) return Error(*failure);
  // An empty stream yields a document whose empty() is true.
  return document;
}

}  // namespace orvanta::dynamicservice
