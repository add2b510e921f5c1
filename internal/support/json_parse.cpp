// parseJSON builds the tree itself from the shared walker instead of handing
// the text to nlohmann's parser: that parser rejects invalid UTF-8 and lone
// surrogates (which must read as U+FFFD) and keeps the first position of a
// repeated key, while a repeated key must behave as if written last.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_set>

#include "internal/support/json.h"
#include "internal/support/json_scan.h"
#include "internal/support/json_tree.h"

namespace orvanta {
namespace {

using jsonscan::Scalar;

// Objects this large get a key index so that repeated-key checks stay cheap.
constexpr std::size_t indexedObjectSize = 32;

bool isIntegerLiteral(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'E') return false;
  }
  return true;
}

}  // namespace

// Integers as nlohmann reads them (negative ones signed, others unsigned,
// too large ones as doubles); "-0" keeps its sign as a double.
std::optional<JSON> jsontree::numberValue(const char* begin, const char* end) {
  if (isIntegerLiteral(begin, end)) {
    if (*begin == '-') {
      std::int64_t value = 0;
      auto [ptr, ec] = std::from_chars(begin, end, value);
      if (ec == std::errc() && ptr == end) return value == 0 ? JSON(-0.0) : JSON(value);
    } else {
      std::uint64_t value = 0;
      auto [ptr, ec] = std::from_chars(begin, end, value);
      if (ec == std::errc() && ptr == end) return JSON(value);
    }
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec == std::errc() && ptr == end) return JSON(value);
  // Out of range: strtod tells overflow (infinite) from underflow (0 or tiny).
  const std::string copy(begin, end);
  value = std::strtod(copy.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return JSON(value);
}

namespace {

// Members of an object are collected beside it and moved in when it closes:
// nlohmann's object storage holds pairs with a const key, which a growing
// vector copies (whole subtrees, recursively) instead of moving.
class TreeBuilder {
 public:
  bool beginContainer(const char* at) {
    JSON* node = place(*at == '{' ? JSON::object() : JSON::array());
    frames_.push_back(Frame{node, {}, nullptr});
    return true;
  }
  void endContainer(const char*, bool) {
    Frame& frame = frames_.back();
    if (frame.node->is_object()) {
      auto& object = frame.node->get_ref<JSON::object_t&>();
      object.reserve(frame.members.size());
      for (auto& member : frame.members) {
        object.emplace_back(std::move(member.first), std::move(member.second));
      }
    }
    frames_.pop_back();
  }
  void key(const char* begin, const char* end, bool plain) {
    key_ = jsonscan::decodeToken(begin, end, plain);
  }
  void string(const char* begin, const char* end, bool plain) {
    place(JSON(jsonscan::decodeToken(begin, end, plain)));
  }
  void scalar(const char* begin, const char* end, Scalar kind) {
    switch (kind) {
      case Scalar::trueLiteral:
        place(JSON(true));
        return;
      case Scalar::falseLiteral:
        place(JSON(false));
        return;
      case Scalar::nullLiteral:
        place(JSON(nullptr));
        return;
      case Scalar::number:
        break;
    }
    auto number = jsontree::numberValue(begin, end);
    if (!number) {
      if (!error_) {
        error_ = "json: number " + std::string(begin, end) + " is out of range";
      }
      number = JSON(0.0);
    }
    place(std::move(*number));
  }
  void comma() {}
  void colon() {}
  void trailing(const char*, const char*) {}

  JSON& root() { return root_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  using Member = std::pair<std::string, JSON>;
  struct Frame {
    JSON* node;
    std::vector<Member> members;  // objects: the members read so far
    std::unique_ptr<std::unordered_set<std::string>> keys;
  };

  // Puts a finished or just opened value where the walk stands.
  JSON* place(JSON&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.node->is_array()) {
      auto& items = frame.node->get_ref<JSON::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    if (isRepeatedKey(frame)) {
      auto& members = frame.members;
      members.erase(std::find_if(members.begin(), members.end(),
                                 [&](const Member& m) { return m.first == key_; }));
    }
    frame.members.emplace_back(std::move(key_), std::move(value));
    return &frame.members.back().second;
  }

  bool isRepeatedKey(Frame& frame) {
    if (!frame.keys && frame.members.size() < indexedObjectSize) {
      for (const auto& member : frame.members) {
        if (member.first == key_) return true;
      }
      return false;
    }
    if (!frame.keys) {
      frame.keys = std::make_unique<std::unordered_set<std::string>>();
      for (const auto& member : frame.members) frame.keys->insert(member.first);
    }
    return !frame.keys->insert(key_).second;
  }

  JSON root_;
  std::vector<Frame> frames_;
  std::string key_;
  std::optional<std::string> error_;
};

}  // namespace

Result<JSON> parseJSON(std::string_view text) {
  try {
    TreeBuilder builder;
    if (auto failure = jsonscan::walk(text, builder)) {
      return Error(jsonscan::failureText(*failure));
    }
    if (builder.error()) return Error(*builder.error());
    return std::move(builder.root());
  } catch (const std::bad_alloc&) {
    return Error("json: out of memory");
  } catch (const std::exception& e) {
    return Error(std::string("json: ") + e.what());
  }
}

std::optional<JSON> jsontree::buildValue(const char*& p, const char* end, std::size_t depth) {
  TreeBuilder builder;
  if (jsonscan::walkValue(p, end, builder, depth) || builder.error()) return std::nullopt;
  return std::move(builder.root());
}

bool isValidJSON(std::string_view text) {
  try {
    jsonscan::NullHandler handler;
    return !jsonscan::walk(text, handler);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace orvanta
