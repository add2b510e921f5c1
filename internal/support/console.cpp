#include "internal/support/console.h"

#include <cstdio>

namespace orvanta {
namespace {

class StdioConsole final : public Console {
 public:
  void out(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
  void err(std::string_view bytes) override {
    std::fflush(stdout);  // keep the two streams in the order they were written
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
  void flush() override {
    std::fflush(stdout);
    std::fflush(stderr);
  }
};

StdioConsole stdioConsole;
Console* current = &stdioConsole;

}  // namespace

Console& console() { return *current; }

Console* setConsole(Console* replacement) {
  Console* previous = current;
  current = replacement ? replacement : &stdioConsole;
  return previous;
}

CapturedConsole::CapturedConsole() : previous_(setConsole(this)) {}
CapturedConsole::~CapturedConsole() { setConsole(previous_); }

}  // namespace orvanta
