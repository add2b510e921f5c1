// Digests, randomness and Base64 on OpenSSL's libcrypto.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

std::string sha256(std::string_view data);     // 32 raw bytes
std::string sha256Hex(std::string_view data);  // 64 lower-case hex digits
std::string hexLower(std::string_view bytes);

// Bytes from the cryptographic random source.
Result<std::string> randomBytes(std::size_t count);

std::string base64Std(std::string_view data);     // padded
std::string base64UrlRaw(std::string_view data);  // URL-safe, unpadded

}  // namespace orvanta
