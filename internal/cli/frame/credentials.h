// The API key and base URL of the platform requests: each from the
// environment, else from the configuration file, and the base URL from the
// build's default when neither gives one. Both are looked up afresh for
// every request.
#pragma once

#include <string>

#include "internal/support/env.h"

namespace orvanta::cli {

struct Credentials {
  // TARVEL_API_KEY, else API_KEY, else the file's api_key; trimmed, maybe empty.
  std::string key;
  // TARVEL_BASE_URL, else the file's api_base_url, with every trailing "/"
  // removed (white space is kept); else defaultBaseURL().
  std::string baseURL;
  // The file gave the base URL and its api_base_url is blank: a request
  // uses it as it is (and fails), while `doctor` shows the default.
  bool blankFileBaseURL = false;
};

// The file is read only for what the environment leaves empty; a file that
// is missing, unreadable or undecodable gives nothing and is no error.
Credentials resolveCredentials(const Environment& env);

}  // namespace orvanta::cli
