// One iterative pass over JSON text, shared by the reader, the validator, the
// re-indenter, the record scan and JSONWriter::raw. The walker checks the
// grammar and the nesting limit and tells a handler about every token; the
// handler decides what to build. Error texts follow the usual wording of JSON
// decoders ("invalid character 'x' looking for beginning of value").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::jsonscan {

inline constexpr std::size_t maxDepth = 10000;

enum class Scalar : std::uint8_t { number, trueLiteral, falseLiteral, nullLiteral };

// Why a walk stopped. `at` is null for an unexpected end of the text.
struct Failure {
  const char* at = nullptr;
  const char* context = "";
};

// "invalid character 'x' <context>" or "unexpected end of JSON input".
std::string failureText(const Failure& failure);

// The byte as JSON decoders quote it in their errors: 'x', '\n', '\x01'.
std::string quoteChar(unsigned char c);

// Length of the well-formed UTF-8 sequence starting at p (1 to 4), or 0 when
// the byte at p does not start one.
std::size_t utf8SequenceLength(const char* p, const char* end);

// Appends the decoded content of a string token without its quotes (escapes
// already checked by the walker): escapes resolved, surrogate pairs joined, lone
// surrogates and each invalid UTF-8 byte turned into U+FFFD.
void appendDecoded(std::string& out, const char* begin, const char* end);

// The decoded text of a whole string token (quotes included in [begin, end)).
// `plain` tokens (no escape, ASCII only) are copied as they are.
std::string decodeToken(const char* begin, const char* end, bool plain);

// Appends a JSON string literal of the text: `"` `\` and control bytes
// escaped (\n \r \t, others \u00xx), "<" ">" "&" U+2028 U+2029 as \u escapes,
// each invalid UTF-8 byte as \ufffd, everything else as it is.
void appendQuoted(std::string& out, std::string_view text);

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

namespace detail {

struct TokenEnd {
  const char* end = nullptr;  // one past the token
  bool plain = true;          // strings: no escape and no byte above 0x7f
  std::optional<Failure> failure;
};

TokenEnd scanString(const char* p, const char* end);
TokenEnd scanNumber(const char* p, const char* end);
TokenEnd scanLiteral(const char* p, const char* end, Scalar kind);

}  // namespace detail

// Walks one JSON value that begins at `p` (white space before it skipped)
// and calls, in text order:
//   bool beginContainer(const char* at)          // *at is '{' or '['; false aborts
//   void endContainer(const char* at, bool empty) // *at is '}' or ']'
//   void key(const char* begin, const char* end, bool plain)     // with quotes
//   void string(const char* begin, const char* end, bool plain)  // with quotes
//   void scalar(const char* begin, const char* end, Scalar kind)
//   void comma(), void colon()
// On success `p` stands just after the value. `depth` is the number of
// containers already open around the value (the nesting limit counts
// them). Answers the failure, or nothing when the value is valid. An abort
// answers a failure whose context is "aborted".
template <class Handler>
std::optional<Failure> walkValue(const char*& p, const char* const end, Handler& handler,
                                 std::size_t depth = 0) {
  enum class Want : std::uint8_t { value, valueOrEnd, key, keyOrEnd, colon, afterValue };
  std::string open;  // '{' or '[' for every open container
  Want want = Want::value;
  for (;;) {
    while (p < end && isSpace(*p)) ++p;
    if (p == end) return Failure{};
    const char c = *p;
    switch (want) {
      case Want::keyOrEnd:
      case Want::valueOrEnd:
        if (c == (want == Want::keyOrEnd ? '}' : ']')) {
          handler.endContainer(p, true);
          open.pop_back();
          ++p;
          want = Want::afterValue;
          break;
        }
        if (want == Want::valueOrEnd) {
          want = Want::value;
          continue;
        }
        [[fallthrough]];
      case Want::key: {
        if (c != '"') return Failure{p, "looking for beginning of object key string"};
        auto token = detail::scanString(p, end);
        if (token.failure) return token.failure;
        handler.key(p, token.end, token.plain);
        p = token.end;
        want = Want::colon;
        break;
      }
      case Want::colon:
        if (c != ':') return Failure{p, "after object key"};
        handler.colon();
        ++p;
        want = Want::value;
        break;
      case Want::value: {
        if (c == '{' || c == '[') {
          if (open.size() + depth >= maxDepth) return Failure{p, "exceeded max depth"};
          if (!handler.beginContainer(p)) return Failure{p, "aborted"};
          open.push_back(c);
          ++p;
          want = c == '{' ? Want::keyOrEnd : Want::valueOrEnd;
          break;
        }
        detail::TokenEnd token;
        Scalar kind = Scalar::number;
        if (c == '"') {
          token = detail::scanString(p, end);
          if (token.failure) return token.failure;
          handler.string(p, token.end, token.plain);
        } else {
          if (c == '-' || (c >= '0' && c <= '9')) {
            token = detail::scanNumber(p, end);
          } else if (c == 't' || c == 'f' || c == 'n') {
            kind = c == 't' ? Scalar::trueLiteral
                            : (c == 'f' ? Scalar::falseLiteral : Scalar::nullLiteral);
            token = detail::scanLiteral(p, end, kind);
          } else {
            return Failure{p, "looking for beginning of value"};
          }
          if (token.failure) return token.failure;
          handler.scalar(p, token.end, kind);
        }
        p = token.end;
        want = Want::afterValue;
        break;
      }
      case Want::afterValue: {
        const bool inObject = open.back() == '{';
        if (c == ',') {
          handler.comma();
          ++p;
          want = inObject ? Want::key : Want::value;
        } else if (c == (inObject ? '}' : ']')) {
          handler.endContainer(p, false);
          open.pop_back();
          ++p;
        } else {
          return Failure{p, inObject ? "after object key:value pair" : "after array element"};
        }
        break;
      }
    }
    if (want == Want::afterValue && open.empty()) return std::nullopt;
  }
}

// Walks exactly one JSON value with optional white space around it, calling
// the handler as walkValue does and at the end
//   void trailing(const char* begin, const char* end)  // white space after the value
template <class Handler>
std::optional<Failure> walk(std::string_view text, Handler& handler) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (auto failure = walkValue(p, end, handler)) return failure;
  const char* rest = p;
  while (rest < end && isSpace(*rest)) ++rest;
  if (rest != end) return Failure{rest, "after top-level value"};
  handler.trailing(p, end);
  return std::nullopt;
}

// A handler that only lets the walker check the grammar.
struct NullHandler {
  bool beginContainer(const char*) { return true; }
  void endContainer(const char*, bool) {}
  void key(const char*, const char*, bool) {}
  void string(const char*, const char*, bool) {}
  void scalar(const char*, const char*, Scalar) {}
  void comma() {}
  void colon() {}
  void trailing(const char*, const char*) {}
};

}  // namespace orvanta::jsonscan
