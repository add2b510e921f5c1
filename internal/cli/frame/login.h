// The browser-based device login.
#pragma once

#include <cstdint>
#include <string>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct loginStartResponse {
  std::string DeviceCode;       // device_code
  std::string UserCode;         // user_code
  std::string VerificationURI;  // verification_uri
  std::int64_t ExpiresIn = 0;   // expires_in, seconds
  std::int64_t Interval = 0;    // interval, seconds

  static constexpr auto jsonFields() {
    using R = loginStartResponse;
    return std::tuple{field("device_code", &R::DeviceCode), field("user_code", &R::UserCode),
                      field("verification_uri", &R::VerificationURI),
                      field("expires_in", &R::ExpiresIn), field("interval", &R::Interval)};
  }
};

struct loginPollResponse {
  std::string Status;      // status
  std::string APIKey;      // api_key
  std::string APIBaseURL;  // api_base_url
  std::string Message;     // message

  static constexpr auto jsonFields() {
    using R = loginPollResponse;
    return std::tuple{field("status", &R::Status), field("api_key", &R::APIKey),
                      field("api_base_url", &R::APIBaseURL), field("message", &R::Message)};
  }
};

Status login(Context& ctx, Args args);
commandSpec loginCommandSpec();

// Whether the login may hand the URL to the browser: an http or https URL
// (scheme in any letter case) without control characters.
bool isBrowserURL(std::string_view url);

}  // namespace orvanta::cli
