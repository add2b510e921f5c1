/*
 * Runs the platform's URL opener, `open` on Apple systems and `xdg-open` elsewhere, detached and
 * with the command's environment.
 */
#include "internal/cli/frame/browser.h"

#include <string>

namespace orvanta::cli {

Status SystemBrowser::open(std::string_view url) {
#if defined(__APPLE__)
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  return processes_.startDetached(opener, {std::string(url)}, env_.entries());
}

}  // namespace orvanta::cli
