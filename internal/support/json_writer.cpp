/*
 * Turns values into JSON text. jsonNumberText writes a finite double in its shortest round-trip
 * form, plain between 1e-6 and 1e21 and with an exponent outside that range, and jsonQuote quotes
 * a text. JSONWriter appends to out_ as calls arrive, keeping a stack of open containers, each
 * marked as object or array and as still empty, plus afterKey_ for a key that still waits for its
 * value. Misuse never throws: fail records the first message, writing goes on, and finish reports
 * it. value walks a parsed tree with its own stack, and raw checks a text before replaying its
 * tokens through the same calls.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "internal/support/json.h"
#include "internal/support/json_key_map.h"
#include "internal/support/json_scan.h"
#include "internal/support/number_format.h"

namespace orvanta {
namespace {

using jsonscan::Scalar;

}  // namespace

// Zero is left out of the range test so that 0 and -0 come out plain as "0" and "-0". 1e21 sits
// exactly on the bound and gives "1e+21", while 1e-7 falls below 1e-6 and gives "1e-7", since the
// exponent needs only one digit. NaN and the infinities give nothing.
std::optional<std::string> jsonNumberText(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const ShortestDigits digits = shortestDigits(value);
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) return exponentLayout(digits, 1);
  return plainLayout(digits);
}

std::string jsonQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  jsonscan::appendQuoted(out, text);
  return out;
}

JSONWriter::JSONWriter(Style style) : style_(style) {}

// Only the first message survives, so finish reports the earliest misuse rather than a later one.
void JSONWriter::fail(std::string message) {
  if (!error_) error_ = std::move(message);
}

// Compact output has no white space at all. In the indented style each line is indented by two
// spaces per container still open, so callers must push or pop the stack before calling this.
void JSONWriter::newline() {
  if (style_ != Style::indented) return;
  out_ += '\n';
  out_.append(2 * stack_.size(), ' ');
}

// At top level only one value is allowed, which is why any earlier output is an error. Inside an
// object, key has already written the comma and the newline, so a value there only consumes the
// pending key.
void JSONWriter::beforeValue() {
  if (stack_.empty()) {
    if (!out_.empty()) fail("json: more than one top-level value");
    return;
  }
  Level& level = stack_.back();
  if (level.isObject) {
    if (!afterKey_) fail("json: object member without a key");
    afterKey_ = false;
    return;
  }
  // In an array, every element except the first is preceded by a comma.
  if (!level.empty) out_ += ',';
  level.empty = false;
  newline();
}

JSONWriter& JSONWriter::key(std::string_view name) {
  // A key is refused outside an object and directly after another key whose value is still
  // missing.
  if (stack_.empty() || !stack_.back().isObject || afterKey_) {
    fail("json: key outside an object");
    return *this;
  }
  Level& level = stack_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  newline();
  jsonscan::appendQuoted(out_, name);
  out_ += style_ == Style::indented ? ": " : ":";
  afterKey_ = true;
  return *this;
}

JSONWriter& JSONWriter::beginObject() {
  beforeValue();
  out_ += '{';
  // Fields in order: is an object, still empty.
  stack_.push_back(Level{true, true});
  return *this;
}

JSONWriter& JSONWriter::beginArray() {
  beforeValue();
  out_ += '[';
  stack_.push_back(Level{false, true});
  return *this;
}

JSONWriter& JSONWriter::endObject() {
  // Closing while a key still waits for its value is an error as well.
  if (stack_.empty() || !stack_.back().isObject || afterKey_) {
    fail("json: unbalanced end of object");
    return *this;
  }
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  // The level is popped first so the closing brace lines up with its opening line. An empty
  // container gets no newline and stays "{}" even when indented.
  if (!empty) newline();
  out_ += '}';
  return *this;
}

JSONWriter& JSONWriter::endArray() {
  if (stack_.empty() || stack_.back().isObject) {
    fail("json: unbalanced end of array");
    return *this;
  }
  const bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) newline();
  out_ += ']';
  return *this;
}

JSONWriter& JSONWriter::string(std::string_view text) {
  beforeValue();
  jsonscan::appendQuoted(out_, text);
  return *this;
}

JSONWriter& JSONWriter::number(double value) {
  beforeValue();
  const auto text = jsonNumberText(value);
  if (!text) {
    fail(std::string("json: unsupported value: ") +
         (std::isnan(value) ? "NaN" : (value > 0 ? "+Inf" : "-Inf")));
    out_ += '0';
    return *this;
  }
  out_ += *text;
  return *this;
}

JSONWriter& JSONWriter::integer(std::int64_t value) {
  beforeValue();
  out_ += std::to_string(value);
  return *this;
}

JSONWriter& JSONWriter::boolean(bool value) {
  beforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JSONWriter& JSONWriter::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

JSONWriter& JSONWriter::texts(const std::vector<std::string>& list) {
  beginArray();
  for (const auto& text : list) string(text);
  return endArray();
}

// open writes a scalar at once, or writes the opening bracket and pushes a frame for a container.
// The loop then takes the next child of the top frame and closes that frame once its children are
// used up, so depth costs heap space, not call stack.
JSONWriter& JSONWriter::value(const JSON& freeForm) {
  // An explicit stack: a parsed value may be nested 10000 levels deep.
  struct Frame {
    const JSON* node;
    std::vector<const JSON::object_t::value_type*> members;  // objects, in key order
    std::size_t next = 0;
  };
  std::vector<Frame> frames;
  const auto open = [&](const JSON& node) {
    if (node.is_object()) {
      beginObject();
      Frame frame{&node, {}, 0};
      const auto& object = node.get_ref<const JSON::object_t&>();
      frame.members.reserve(object.size());
      for (const auto& member : object) frame.members.push_back(&member);
      // Keys are ordered by std::string comparison, which is byte order: "A" < "B" < "a" < "b" <
      // "é".
      std::stable_sort(frame.members.begin(), frame.members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      frames.push_back(std::move(frame));
    } else if (node.is_array()) {
      beginArray();
      frames.push_back(Frame{&node, {}, 0});
    } else if (node.is_string()) {
      string(node.get_ref<const std::string&>());
    } else if (node.is_boolean()) {
      boolean(node.get<bool>());
    } else if (node.is_number()) {
      // Every number goes through double, so 12345678901234567890 comes out as
      // 12345678901234567000.
      number(node.get<double>());
    } else if (node.is_null()) {
      null();
    } else if (isNonTextKeyMap(node)) {
      fail("json: unsupported value: a map whose keys are not all texts");
      // A null is written in place of the unsupported value so the surrounding text stays balanced
      // while the error waits for finish.
      null();
    } else {
      fail("json: unsupported value");
      null();
    }
  };
  open(freeForm);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.node->is_object()) {
      if (frame.next == frame.members.size()) {
        frames.pop_back();
        endObject();
        continue;
      }
      const auto* member = frame.members[frame.next++];
      key(member->first);
      open(member->second);  // may grow `frames`: `frame` is not used after this
    } else {
      if (frame.next == frame.node->size()) {
        frames.pop_back();
        endArray();
        continue;
      }
      open((*frame.node)[frame.next++]);
    }
  }
  return *this;
}

// The first walk, with NullHandler, only validates, so an invalid text writes nothing of its own,
// just a null. The second walk emits. Keys and strings are decoded and re-escaped, while numbers,
// true, false and null are copied as written, so 1.50 stays 1.50. Member order and duplicate keys
// are kept.
JSONWriter& JSONWriter::raw(std::string_view jsonText) {
  // Re-emits every token through the writer, so that nesting, commas, the
  // style and string escaping all follow the writer's own rules.
  struct Emitter {
    JSONWriter& w;
    bool beginContainer(const char* at) {
      if (*at == '{') {
        w.beginObject();
      } else {
        w.beginArray();
      }
      return true;
    }
    void endContainer(const char* at, bool) {
      if (*at == '}') {
        w.endObject();
      } else {
        w.endArray();
      }
    }
    void key(const char* begin, const char* end, bool plain) {
      w.key(jsonscan::decodeToken(begin, end, plain));
    }
    void string(const char* begin, const char* end, bool plain) {
      w.string(jsonscan::decodeToken(begin, end, plain));
    }
    void scalar(const char* begin, const char* end, Scalar) {
      // Scalars bypass the typed calls, so beforeValue must run here to place the comma and the
      // indentation.
      w.beforeValue();
      w.out_.append(begin, end);
    }
    // The writer places commas and colons itself, so the source's punctuation and trailing white
    // space are dropped.
    void comma() {}
    void colon() {}
    void trailing(const char*, const char*) {}
  };
  jsonscan::NullHandler check;
  if (auto failure = jsonscan::walk(jsonText, check)) {
    fail("json: invalid raw value: " + jsonscan::failureText(*failure));
    null();
    return *this;
  }
  Emitter emitter{*this};
  (void)jsonscan::walk(jsonText, emitter);
  return *this;
}

JSONWriter& JSONWriter::member(std::string_view name, std::string_view text) {
  return key(name).string(text);
}

JSONWriter& JSONWriter::member(std::string_view name, bool flag) { return key(name).boolean(flag); }

JSONWriter& JSONWriter::memberNumber(std::string_view name, double number) {
  return key(name).number(number);
}

JSONWriter& JSONWriter::memberInteger(std::string_view name, std::int64_t number) {
  return key(name).integer(number);
}

JSONWriter& JSONWriter::member(std::string_view name, const JSON& freeForm) {
  return key(name).value(freeForm);
}

JSONWriter& JSONWriter::member(std::string_view name, const std::vector<std::string>& list) {
  return key(name).texts(list);
}

JSONWriter& JSONWriter::memberOmitEmpty(std::string_view name, std::string_view text) {
  return text.empty() ? *this : member(name, text);
}

JSONWriter& JSONWriter::memberOmitEmpty(std::string_view name, bool flag) {
  return flag ? member(name, flag) : *this;
}

JSONWriter& JSONWriter::memberOmitEmpty(std::string_view name,
                                        const std::vector<std::string>& list) {
  return list.empty() ? *this : member(name, list);
}

JSONWriter& JSONWriter::memberOmitEmpty(std::string_view name,
                                        const std::optional<double>& number) {
  return number ? memberNumber(name, *number) : *this;
}

// Only null and an empty object are omitted. An empty array and the number 0 are still written.
JSONWriter& JSONWriter::memberOmitEmpty(std::string_view name, const JSON& freeFormObject) {
  if (freeFormObject.is_null() || (freeFormObject.is_object() && freeFormObject.empty())) {
    return *this;
  }
  return member(name, freeFormObject);
}

// A recorded error is checked first, so it wins over the unbalanced-state message that often
// follows from it.
Result<std::string> JSONWriter::finish() {
  if (error_) return Error(*error_);
  if (!stack_.empty() || afterKey_)
    return Error("json: unbalanced calls: a container is still open");
  if (out_.empty()) return Error("json: nothing written");
  return std::move(out_);
}

}  // namespace orvanta
