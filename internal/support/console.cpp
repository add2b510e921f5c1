/*
 * Writes command text to the process's streams: out and err escape terminal controls first, while
 * outBytes and errBytes pass the bytes through unchanged.
 */
#include "internal/support/console.h"

#include <cstdio>

#include "internal/support/terminal_text.h"

namespace orvanta {
namespace {

class StdioConsole final : public Console {
 public:
  void outBytes(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  }
  void errBytes(std::string_view bytes) override {
    std::fflush(stdout);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
  void flush() override {
    std::fflush(stdout);
    std::fflush(stderr);
  }
};

}  // namespace

void Console::out(std::string_view text) {
  // Text with no controls is written as it is, without building an escaped copy.
  if (!hasTerminalControls(text)) return outBytes(text);
  outBytes(escapeTerminalControls(text));
}

void Console::err(std::string_view text) {
  if (!hasTerminalControls(text)) return errBytes(text);
  errBytes(escapeTerminalControls(text));
}

Console& stdioConsole() {
  // One console serves the whole process, built on first use.
  static StdioConsole console;
  return console;
}

}  // namespace orvanta
