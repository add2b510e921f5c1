// A YAML stream read as events, one at a time, for readers that build their
// records straight from it. The parser is libfyaml's event stream (YAML 1.2);
// the reader checks the text's structure as the events pass, and keeps
// nothing of it but the anchored nodes:
// - nesting deeper than maxYAMLDepth levels fails, also through aliases;
// - an alias is handed out as the events of its anchor's node again; an
//   alias to an anchor that is still open (a node containing itself) fails,
//   and so do aliases that would expand the document by more than
//   max(aliasExpansionFloor, the node count so far) nodes;
// - mapping keys must be scalars, and a key written twice fails (both found
//   when the mapping ends);
// - only the first document of a stream is handed out; the rest must still
//   parse.
// The first failure ends the events: next() answers `done` from then on and
// finish() names it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta::dynamicservice {

inline constexpr std::size_t maxYAMLDepth = 10000;
inline constexpr std::uint64_t aliasExpansionFloor = 1000000;

// What a scalar is by the YAML 1.2 core schema; quoted and block scalars are texts.
enum class YAMLScalarType : std::uint8_t { null, boolean, integer, floating, text };

enum class YAMLEventKind : std::uint8_t { scalar, sequence, mapping, end, done };

struct YAMLEvent {
  YAMLEventKind kind = YAMLEventKind::done;
  // Scalars: quoted, literal or folded ones and those tagged !!str or "!"
  // are texts; plain ones are typed by the core schema.
  YAMLScalarType type = YAMLScalarType::text;
  std::uint32_t line = 0;  // 1-based; of the anchor's node for an alias
  std::string_view text;   // scalars; valid until the next call of next()
};

class YAMLEventReader {
 public:
  explicit YAMLEventReader(std::string_view bytes);
  ~YAMLEventReader();
  YAMLEventReader(const YAMLEventReader&) = delete;
  YAMLEventReader& operator=(const YAMLEventReader&) = delete;

  // The next event of the first document: a scalar, the start of a
  // sequence or mapping, the end of one; `done` after its last event, for
  // an empty stream and once anything failed.
  const YAMLEvent& next();

  // Reads the rest of the stream and answers the first failure of the text
  // (a fault the parser reports or a check above), if any. Texts begin
  // "yaml: " and name the line.
  Status finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvanta::dynamicservice
