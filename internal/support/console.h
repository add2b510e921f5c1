// Standard output and error. Everything the CLI prints goes through here,
// written with fwrite so any byte survives; tests may capture both streams.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view bytes) = 0;
  virtual void err(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

Console& console();

// Replaces the console (nullptr restores stdio); answers the previous one.
Console* setConsole(Console* replacement);

inline void printOut(std::string_view bytes) { console().out(bytes); }
inline void printErr(std::string_view bytes) { console().err(bytes); }

// Collects everything printed while it is installed.
class CapturedConsole final : public Console {
 public:
  CapturedConsole();
  ~CapturedConsole() override;
  void out(std::string_view bytes) override { stdout_ += bytes; }
  void err(std::string_view bytes) override { stderr_ += bytes; }
  void flush() override {}
  const std::string& stdoutText() const { return stdout_; }
  const std::string& stderrText() const { return stderr_; }

 private:
  Console* previous_;
  std::string stdout_;
  std::string stderr_;
};

}  // namespace orvanta
