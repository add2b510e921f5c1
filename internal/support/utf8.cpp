/*
 * Decodes, checks and encodes UTF-8. decodeCodePoint accepts only shortest forms and answers an
 * invalid start with a one-byte step carrying U+FFFD. invalidUtf8Offset walks a text by those
 * steps, passing over ASCII directly, and isValidUtf8 asks it whether it found no invalid step.
 * appendUtf8 writes the one-to-four-byte form.
 */
#include "internal/support/utf8.h"

namespace orvanta {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

DecodedCodePoint decodeCodePoint(std::string_view text, std::size_t offset) {
  // An invalid result consumes exactly one byte, so a caller that advances by `length` resumes at
  // the next byte.
  const DecodedCodePoint invalid{U'\uFFFD', 1, false};
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  // Bytes from `offset` to the end; `offset` must be inside the text, or the subtraction wraps.
  const std::size_t available = text.size() - offset;
  const unsigned char lead = byteAt(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t value = 0;
  // The second byte's range rules out overlong forms, surrogates and
  // values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // Leads C0 and C1 could only start overlong two-byte forms, and leads from F5 up only values
  // above U+10FFFF, so they fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
    // surrogate. After F0 the floor 90 rules out overlong forms, and after F4 the ceiling 8F caps
    // the value at U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return invalid;
  }
  if (available < length) return invalid;
  if (byteAt(1) < low || byteAt(1) > high) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(byteAt(i))) return invalid;
    // For "é", C3 A9: value starts at 0xC3 & 0x1F = 0x03, then (0x03 << 6) | (0xA9 & 0x3F) = 0xC0
    // | 0x29 = 0xE9.
    value = (value << 6) | (byteAt(i) & 0x3F);
  }
  return {value, length, true};
}

bool isValidUtf8(std::string_view text) {
  return invalidUtf8Offset(text) == std::string_view::npos;
}

std::size_t invalidUtf8Offset(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    if (static_cast<unsigned char>(text[offset]) < 0x80) {
      ++offset;
      continue;
    }
    DecodedCodePoint step = decodeCodePoint(text, offset);
    if (!step.valid) return offset;
    offset += step.length;
  }
  return std::string_view::npos;
}

void appendUtf8(std::string& out, char32_t codePoint) {
  // Surrogates and values above U+10FFFF are written as U+FFFD rather than as invalid bytes.
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
  auto put = [&](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    // For U+00E9: 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace orvanta
