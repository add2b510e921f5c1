// The browser-based device login.
#pragma once

#include <cstdint>
#include <string>

#include "internal/cli/frame/flags.h"
#include "internal/support/clock.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

struct loginStartResponse {
  std::string DeviceCode;       // device_code
  std::string UserCode;         // user_code
  std::string VerificationURI;  // verification_uri
  std::int64_t ExpiresIn = 0;   // expires_in, seconds
  std::int64_t Interval = 0;    // interval, seconds
};
bool readJson(const Json& value, loginStartResponse& reply);

struct loginPollResponse {
  std::string Status;      // status
  std::string APIKey;      // api_key
  std::string APIBaseURL;  // api_base_url
  std::string Message;     // message
};
bool readJson(const Json& value, loginPollResponse& reply);

Status login(const Words& words);
// login with the clock that times the poll loop.
Status loginWithClock(const Words& words, Clock& clock);

// Whether the login may hand the URL to the browser: an http or https URL
// (scheme in any letter case) without control characters.
bool isBrowserURL(std::string_view url);

}  // namespace orvanta::cli
