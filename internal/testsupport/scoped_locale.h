// One category of the process's C locale switched for one test and put back
// on the way out.
#pragma once

#include <string>

namespace orvanta::testing {

class ScopedLocale {
 public:
  ScopedLocale(int category, const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // False when the machine has no such locale (the category is unchanged).
  bool active() const { return active_; }

 private:
  int category_;
  std::string previous_;
  bool active_ = false;
};

}  // namespace orvanta::testing
