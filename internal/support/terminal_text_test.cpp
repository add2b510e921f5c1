/*
 * Tests escapeTerminalControls against a table of inputs: plain and multilingual text, escape
 * sequences that clear the screen, write the clipboard or set the window title, C1 controls
 * encoded as UTF-8 and as lone bytes, and cut-off sequences. Each case also checks that
 * hasTerminalControls is true exactly when the output differs. A second test feeds all 256 byte
 * values and requires output of only tab, line feed and printable ASCII.
 */
#include "internal/support/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

struct EscapeCase {
  std::string text;
  std::string shown;
};

TEST(EscapeTerminalControls, WritesControlsVisibly) {
  const std::vector<EscapeCase> cases = {
      {"", ""},
      {"plain text", "plain text"},
      {"tab\tand\nnewline stay", "tab\tand\nnewline stay"},
      {"caf\u00e9 \u65e5\u672c \U0001f600", "caf\u00e9 \u65e5\u672c \U0001f600"},
      {"\x1b[2J\x1b[H", "\\u001b[2J\\u001b[H"},            // clear screen
      {"\x1b]52;c;aGk=\x07", "\\u001b]52;c;aGk=\\u0007"},  // clipboard write
      {"\x1b]0;owned\x1b\\", "\\u001b]0;owned\\u001b\\"},  // window title
      {std::string("a\0b", 3), "a\\u0000b"},
      {"cr\r", "cr\\u000d"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
      {"\u0080\u0085\u009b\u009f", "\\u0080\\u0085\\u009b\\u009f"},  // C1 controls
      {"\u00a0\u00ff", "\u00a0\u00ff"},                              // first letters after C1
      {"\x9b"
       "31m",
       "\\x9b31m"},  // a lone C1 byte
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc3", "\\xc3"},  // a cut-off sequence
      {"\xe2\x82"
       "x",
       "\\xe2\\x82x"},
      {"\xc2\x9b", "\\u009b"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escapeTerminalControls(c.text), c.shown);
    EXPECT_EQ(hasTerminalControls(c.text), c.shown != c.text);
  }
}

TEST(EscapeTerminalControls, OutputNeverHoldsAControlByte) {
  std::string every;
  // Run together, the bytes 0x80 to 0xFF never form valid UTF-8, so all of them must come out
  // escaped.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (char ch : escapeTerminalControls(every)) {
    auto c = static_cast<unsigned char>(ch);
    EXPECT_TRUE(c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
  }
}

}  // namespace
}  // namespace orvanta
