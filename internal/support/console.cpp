#include "internal/support/console.h"

#include <cstdio>

namespace orvanta {
namespace {

class StdioConsole final : public Console {
 public:
  void out(std::string_view bytes) override { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
  void err(std::string_view bytes) override {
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

Console& stdioConsole() {
  static StdioConsole console;
  return console;
}

}  // namespace orvanta
