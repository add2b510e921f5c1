// Digests, randomness and Base64 on OpenSSL's libcrypto.
#pragma once

#include <string>
#include <string_view>

#include "internal/support/error.h"

namespace orvanta {

std::string sha256(std::string_view data);     // 32 raw bytes
std::string sha256Hex(std::string_view data);  // 64 lower-case hex digits
std::string hexLower(std::string_view bytes);

// SHA-256 of data given in pieces (a file read as a stream, for instance).
class SHA256Stream {
 public:
  SHA256Stream();
  ~SHA256Stream();
  SHA256Stream(const SHA256Stream&) = delete;
  SHA256Stream& operator=(const SHA256Stream&) = delete;

  void update(std::string_view data);
  std::string finishHex();  // 64 lower-case hex digits; the stream is spent afterwards

 private:
  void* context_;  // EVP_MD_CTX
};

// Bytes from the cryptographic random source.
Result<std::string> randomBytes(std::size_t count);

std::string base64Std(std::string_view data);     // padded
std::string base64URLRaw(std::string_view data);  // URL-safe, unpadded

}  // namespace orvanta
