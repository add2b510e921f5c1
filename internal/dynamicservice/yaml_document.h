// A YAML stream read into a flat node table. The parser is libfyaml's event
// stream (YAML 1.2); the table is built here without recursion, so what a
// file holds decides nothing about the stack:
// - nesting deeper than maxYamlDepth levels fails, also through aliases;
// - an alias shares the node of its anchor; an alias to an anchor that is
//   still open (a node containing itself) fails, and so does a document
//   whose aliases would expand it by more than max(aliasExpansionFloor,
//   the node count of the file) nodes;
// - mapping keys must be scalars, and a key written twice fails;
// - only the first document of a stream is kept (the rest must still parse).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dynamicservice/table_allocator.h"
#include "internal/support/error.h"

namespace orvanta::dynamicservice {

inline constexpr std::size_t maxYamlDepth = 10000;
inline constexpr std::uint64_t aliasExpansionFloor = 1000000;

enum class YamlKind : std::uint8_t { scalar, sequence, mapping };

// What a scalar is by the YAML 1.2 core schema; quoted and block scalars are texts.
enum class YamlScalarType : std::uint8_t { null, boolean, integer, floating, text };

struct YamlNode {
  YamlKind kind = YamlKind::scalar;
  // Quoted, literal or folded scalars and scalars tagged !!str or "!" are
  // always texts; plain scalars are typed by the YAML 1.2 core schema.
  bool forcedText = false;
  YamlScalarType type = YamlScalarType::text;  // scalars, resolved once while parsing
  std::uint32_t line = 0;                      // 1-based
  std::uint32_t begin = 0;
  std::uint32_t length = 0;        // scalars: bytes of text; containers: child slots
  std::uint32_t height = 0;        // levels below this node, aliases expanded
  std::uint32_t expandedSize = 1;  // nodes with aliases expanded (saturating)
};

using YamlIndex = std::uint32_t;

class YamlDocument {
 public:
  bool empty() const { return !hasRoot_; }  // an empty stream or document
  YamlIndex root() const { return root_; }
  const YamlNode& node(YamlIndex index) const { return nodes_[index]; }
  std::string_view text(const YamlNode& n) const {
    return std::string_view(text_).substr(n.begin, n.length);
  }
  // Sequences: the elements. Mappings: key, value, key, value...
  std::span<const YamlIndex> children(const YamlNode& n) const {
    return std::span<const YamlIndex>(children_).subspan(n.begin, n.length);
  }

 private:
  friend class YamlBuilder;
  std::vector<YamlNode, TableAllocator<YamlNode>> nodes_;
  std::vector<YamlIndex, TableAllocator<YamlIndex>> children_;
  std::basic_string<char, std::char_traits<char>, TableAllocator<char>> text_;
  YamlIndex root_ = 0;
  bool hasRoot_ = false;
};

// Texts of failures begin "yaml: " and name the line.
Result<YamlDocument> parseYamlDocument(std::string_view bytes);

}  // namespace orvanta::dynamicservice
