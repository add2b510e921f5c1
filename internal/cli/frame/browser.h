// Opening a URL in the user's default browser.
#pragma once

#include <string_view>

#include "internal/cli/frame/context.h"

namespace orvanta::cli {

// Starts the desktop's URL opener on the URL (as one argument, no shell,
// with the command's environment) and does not wait for it.
class SystemBrowser final : public Browser {
 public:
  SystemBrowser(ProcessRunner& processes, const Environment& env)
      : processes_(processes), env_(env) {}
  Status open(std::string_view url) override;

 private:
  ProcessRunner& processes_;
  const Environment& env_;
};

}  // namespace orvanta::cli
