// Text on its way to a person's terminal. Text that came from elsewhere (a
// platform reply above all) may hold control sequences that clear the
// screen, set the window title or write the clipboard; written in a visible
// escaped form they can never drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// True when escapeTerminalControls would change the text.
bool hasTerminalControls(std::string_view text);

// The text with every C0 control but tab and line feed, DEL and every C1
// control (U+0080 to U+009F) written as "\u00xx" (lower-case hexadecimal),
// and every byte that is not part of valid UTF-8 written as "\xNN"; every
// other byte is kept, so text without controls comes back unchanged.
std::string escapeTerminalControls(std::string_view text);

}  // namespace orvanta
