// Opening a URL in the user's default browser.
#pragma once

#include <string_view>

#include "internal/support/error.h"

namespace orvanta::cli {

// Starts the desktop's URL opener on the URL (as one argument, no shell) and
// does not wait for it; answers the error of starting it.
Status openBrowser(std::string_view url);

}  // namespace orvanta::cli
