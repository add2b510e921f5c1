/*
 * Screens YAML bytes before parsing. checkYAMLText first looks for the first invalid UTF-8 byte,
 * then sums the bytes of all directive lines against maxYAMLDirectiveBytes; either failure names
 * the line and column of its offset.
 */
#include "internal/dynamicservice/yaml_text_check.h"

#include <string>

#include "internal/support/utf8.h"

namespace orvanta::dynamicservice {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The length of the line break at `offset`: LF, CR, CR LF, and the breaks
// of YAML 1.1 (NEL, LS, PS), which a %YAML 1.1 directive turns on.
std::size_t lineBreakAt(std::string_view text, std::size_t offset) {
  const std::string_view rest = text.substr(offset);
  if (rest.starts_with("\r\n")) return 2;
  // Callers pass an offset inside the text, so front() always has a byte.
  if (rest.front() == '\n' || rest.front() == '\r') return 1;
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

// 1-based line and column (in bytes) of an offset, lines ended by LF or CR.
std::string position(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
      lineStart = i + 1;
    }
  }
  return "yaml: line " + std::to_string(line) + ", column " +
         std::to_string(offset - lineStart + 1);
}

Status checkUtf8(std::string_view bytes) {
  const std::size_t offset = invalidUtf8Offset(bytes);
  if (offset == std::string_view::npos) return okStatus();
  // Two lowercase hex digits of the offending byte.
  static constexpr char digits[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(bytes[offset]);
  return Error(position(bytes, offset) + ": invalid UTF-8 byte 0x" + digits[byte >> 4] +
               digits[byte & 15]);
}

Status checkDirectiveBytes(std::string_view bytes) {
  std::size_t total = 0;
  // A leading byte order mark is skipped, so a directive right after it still starts its line.
  std::size_t offset = bytes.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
  while (offset < bytes.size()) {
    const std::size_t lineStart = offset;
    std::size_t length = 0;
    for (; offset < bytes.size(); ++offset) {
      const auto c = static_cast<unsigned char>(bytes[offset]);
      // Only these four bytes can begin a break, so lineBreakAt runs on them alone.
      if (c != '\n' && c != '\r' && c != 0xC2 && c != 0xE2) continue;
      if ((length = lineBreakAt(bytes, offset)) != 0) break;
    }
    // Only lines whose first byte is '%' count, and the break is left out: "%YAML 1.2\n" adds 9.
    if (bytes[lineStart] == '%') {
      total += offset - lineStart;
      if (total > maxYAMLDirectiveBytes) {
        return Error(position(bytes, lineStart) + ": the directive lines hold more than " +
                     std::to_string(maxYAMLDirectiveBytes) + " bytes");
      }
    }
    // Steps past the break. At the end of the text, length stays 0 and the loop ends.
    offset += length;
  }
  return okStatus();
}

}  // namespace

Status checkYAMLText(std::string_view bytes) {
  ORV_TRY(checkUtf8(bytes));
  return checkDirectiveBytes(bytes);
}

}  // namespace orvanta::dynamicservice
