// The process's local time zone for one test. Local times come from the C
// library, which reads only the process's TZ variable: this is the one
// place tests change the process environment, and it is put back.
#pragma once

#include <optional>
#include <string>

namespace orvanta::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  // Switches again while in scope.
  void use(const char* zone);

 private:
  std::optional<std::string> previous_;
};

}  // namespace orvanta::testing
