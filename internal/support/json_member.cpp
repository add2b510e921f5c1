/*
 * Finds the raw text of one top-level member of a JSON object by name without building a tree.
 * rawMember walks the text with the shared scanner, which calls MemberFinder's handlers in text
 * order. MemberFinder counts nesting depth, notes at each top-level key whether the key matches,
 * and records the byte span of that key's value. A later matching key overwrites the span, so the
 * last match wins.
 */
#include "internal/support/json.h"
#include "internal/support/json_scan.h"
#include "internal/support/text.h"

namespace orvanta {
namespace {

using jsonscan::Scalar;

// Remembers the value span of the last top-level member with a matching name.
class MemberFinder {
 public:
  explicit MemberFinder(std::string_view name) : name_(name) {}

  bool beginContainer(const char* at) {
    // Only the root decides this, so a root array or scalar makes result() answer nothing.
    if (depth_ == 0) isObject_ = *at == '{';
    if (depth_ == 1 && matching_) valueBegin_ = at;
    ++depth_;
    return true;
  }
  void endContainer(const char* at, bool) {
    --depth_;
    // After the decrement, depth 1 means a member's value has just closed, so the span runs
    // through its closing bracket.
    if (depth_ == 1 && matching_) found(valueBegin_, at + 1);
  }
  void key(const char* begin, const char* end, bool plain) {
    if (depth_ != 1) return;
    if (plain) {
      // Plain keys are compared without their quotes, which is why the span starts one byte in and
      // is two bytes shorter.
      matching_ = equalFoldAscii(std::string_view(begin + 1, end - begin - 2), name_);
    } else {
      matching_ = equalFoldAscii(jsonscan::decodeToken(begin, end, false), name_);
    }
  }
  void string(const char* begin, const char* end, bool) { scalarValue(begin, end); }
  void scalar(const char* begin, const char* end, Scalar) { scalarValue(begin, end); }
  void comma() {}
  void colon() {}
  void trailing(const char*, const char*) {}

  std::optional<std::string_view> result() const {
    if (!isObject_) return std::nullopt;
    return value_;
  }

 private:
  void scalarValue(const char* begin, const char* end) {
    if (depth_ == 1 && matching_) found(begin, end);
  }
  void found(const char* begin, const char* end) {
    value_ = std::string_view(begin, static_cast<std::size_t>(end - begin));
    matching_ = false;
  }

  std::string_view name_;
  std::size_t depth_ = 0;
  bool isObject_ = false;
  bool matching_ = false;
  const char* valueBegin_ = nullptr;
  std::optional<std::string_view> value_;
};

}  // namespace

std::optional<std::string_view> rawMember(std::string_view text, std::string_view name) {
  try {
    MemberFinder finder(name);
    // A walk failure, such as a trailing comma or trailing garbage, answers nothing even if a
    // matching member was already seen.
    if (jsonscan::walk(text, finder)) return std::nullopt;
    return finder.result();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace orvanta
