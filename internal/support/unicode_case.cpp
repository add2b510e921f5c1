/*
 * Maps UTF-8 text to lower or upper case. Pure ASCII goes to the ASCII helpers; any other text
 * goes through mapCase, which splits it into maximal runs of valid UTF-8 and copies each invalid
 * byte unchanged between them. appendMapped hands each run to libunistring's u8_tolower or
 * u8_toupper, so mappings that depend on context, such as a final sigma, see their neighbours
 * inside the run.
 */
#include "internal/support/unicode_case.h"

#include <unicase.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "internal/support/text.h"
#include "internal/support/utf8.h"

namespace orvanta {
namespace {

using caseMapping = std::uint8_t* (*)(const std::uint8_t*, std::size_t, const char*, uninorm_t,
                                      std::uint8_t*, std::size_t*);

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Maps one run of valid UTF-8; a run the library refuses is kept as it is.
void appendMapped(std::string& out, std::string_view run, caseMapping map) {
  // A null language and null normalisation form ask for the language-independent mapping with no
  // normalising. A null result buffer makes the library allocate one, which unique_ptr frees with
  // std::free.
  std::size_t length = 0;
  std::unique_ptr<std::uint8_t, decltype(&std::free)> mapped(
      map(reinterpret_cast<const std::uint8_t*>(run.data()), run.size(), nullptr, nullptr, nullptr,
          &length),
      &std::free);
  if (!mapped) {
    out += run;
    return;
  }
  out.append(reinterpret_cast<const char*>(mapped.get()), length);
}

// The valid runs of the text mapped, each invalid byte copied between them.
std::string mapCase(std::string_view text, caseMapping map) {
  std::string out;
  out.reserve(text.size());
  std::size_t runStart = 0;
  // `at` scans ahead, and `runStart` marks the first byte of the valid run not yet mapped.
  std::size_t at = 0;
  while (at < text.size()) {
    DecodedCodePoint step = decodeCodePoint(text, at);
    if (step.valid) {
      at += step.length;
      continue;
    }
    // For "\xffÄ\xc3": at 0 the byte is invalid, there is no run yet, \xff is copied and runStart
    // becomes 1; Ä is valid and moves at to 3; \xc3 at the end is truncated, so the run [1,3) is
    // mapped and \xc3 is copied.
    if (at > runStart) appendMapped(out, text.substr(runStart, at - runStart), map);
    out += text[at];
    runStart = ++at;
  }
  // Maps the trailing valid run, which is the whole text when no byte was invalid.
  if (at > runStart) appendMapped(out, text.substr(runStart, at - runStart), map);
  return out;
}

}  // namespace

std::string toLowerUnicode(std::string_view text) {
  if (isAscii(text)) return toLowerAscii(text);
  return mapCase(text, u8_tolower);
}

std::string toUpperUnicode(std::string_view text) {
  if (isAscii(text)) return toUpperAscii(text);
  return mapCase(text, u8_toupper);
}

}  // namespace orvanta
