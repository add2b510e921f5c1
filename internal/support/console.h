// Standard output and error as a dependency of every command: the entry
// point hands commands the process's streams, tests a captured pair.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

class Console {
 public:
  virtual ~Console() = default;

  // Text for the person at the terminal, written with its terminal controls
  // escaped (escapeTerminalControls): whatever a platform reply holds, it
  // can never drive the user's terminal. Every text-mode result, progress
  // line and the final error line go this way.
  void out(std::string_view text);
  void err(std::string_view text);

  // The bytes exactly as given: "--json" output, and the lines of the user's
  // own build tools.
  virtual void outBytes(std::string_view bytes) = 0;
  virtual void errBytes(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// The process's stdout and stderr, written with fwrite so any byte survives;
// writing to stderr flushes stdout first, so the two keep their order.
Console& stdioConsole();

}  // namespace orvanta
