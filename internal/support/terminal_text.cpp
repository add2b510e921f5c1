/*
 * Walks text one code point at a time, decoding ASCII bytes inline and other bytes with
 * decodeCodePoint. eachPiece passes unchanged runs and escapes to two callbacks in text order.
 * hasTerminalControls just notes whether any escape occurred, and escapeTerminalControls copies
 * the runs and writes the escapes.
 */
#include "internal/support/terminal_text.h"

#include "internal/support/utf8.h"

namespace orvanta {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Control here means C0 except tab and line feed (so CR counts), DEL 0x7F, and C1 0x80 to 0x9F.
bool isControl(char32_t codePoint) {
  if (codePoint == '\t' || codePoint == '\n') return false;
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

void appendHexByte(std::string& out, unsigned value) {
  out += hexDigits[(value >> 4) & 0xF];
  out += hexDigits[value & 0xF];
}

// Calls keep(offset, length) for each run that stays as it is and
// escape(out) for each piece that does not, in text order.
template <class Keep, class Escape>
void eachPiece(std::string_view text, Keep keep, Escape escape) {
  std::size_t runStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    DecodedCodePoint step =
        byte < 0x80 ? DecodedCodePoint{byte, 1, true} : decodeCodePoint(text, at);
    if (step.valid && !isControl(step.codePoint)) {
      at += step.length;
      continue;
    }
    if (at > runStart) keep(runStart, at - runStart);
    if (step.valid) {
      escape("\\u00", static_cast<unsigned>(step.codePoint));
    } else {
      // Only the first byte goes into the "\x" escape; the walk then moves on by the length that
      // was decoded.
      escape("\\x", byte);
    }
    at += step.length;
    runStart = at;
  }
  if (at > runStart) keep(runStart, at - runStart);
}

}  // namespace

bool hasTerminalControls(std::string_view text) {
  bool found = false;
  eachPiece(
      text, [](std::size_t, std::size_t) {}, [&](const char*, unsigned) { found = true; });
  return found;
}

std::string escapeTerminalControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  eachPiece(
      text, [&](std::size_t offset, std::size_t length) { out.append(text, offset, length); },
      [&](const char* prefix, unsigned value) {
        out += prefix;
        appendHexByte(out, value);
      });
  return out;
}

}  // namespace orvanta
