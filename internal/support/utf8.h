// UTF-8 decoding shared by the text functions: invalid bytes decode one at a
// time, so every byte of a text belongs to exactly one step.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta {

struct DecodedCodePoint {
  char32_t codePoint = 0;  // U+FFFD for an invalid byte
  std::size_t length = 1;  // bytes consumed, 1 to 4
  bool valid = false;
};

// The code point starting at `offset` (which must be inside the text). Only
// shortest forms count as valid; surrogates and values above U+10FFFF do not.
DecodedCodePoint decodeCodePoint(std::string_view text, std::size_t offset);

// True when every byte of the text belongs to a valid code point.
bool isValidUtf8(std::string_view text);

// The offset of the first byte that belongs to no valid code point, or
// std::string_view::npos when the whole text is valid.
std::size_t invalidUtf8Offset(std::string_view text);

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values
// above U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

// True for the code points of the Unicode categories L, M, N, P and S and for
// the blank U+0020 (a generated table).
bool isPrintableCodePoint(char32_t codePoint);

}  // namespace orvanta
