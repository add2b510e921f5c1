#include "internal/cli/frame/browser.h"

#include <string>

#include "internal/support/process.h"

namespace orvanta::cli {

Status openBrowser(std::string_view url) {
#if defined(__APPLE__)
  return startDetached("open", {std::string(url)});
#else
  return startDetached("xdg-open", {std::string(url)});
#endif
}

}  // namespace orvanta::cli
