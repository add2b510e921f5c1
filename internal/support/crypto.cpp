/*
 * Provides hashing, hex, randomness and Base64. Digests go through libcrypto's EVP interface, and
 * SHA256Stream keeps one EVP context across update calls. Base64 is encoded here by one routine
 * that both alphabets and both padding choices share.
 */
#include "internal/support/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace orvanta {
namespace {

constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURLAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The byte at `i` as an unsigned number, so shifts stay unsigned.
unsigned byteAt(std::string_view data, std::size_t i) {
  return static_cast<unsigned char>(data[i]);
}

// Every 3 input bytes become 4 symbols of 6 bits each; for "f" (0x66), v is 0x660000, whose top
// two 6-bit groups are 25 and 32, giving "Zg", followed by "==" when padded.
std::string base64(std::string_view data, const char* alphabet, bool pad) {
  std::string out;
  // Reserves the padded length, which is also enough for the unpadded form.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    unsigned v = byteAt(data, i) << 16 | byteAt(data, i + 1) << 8 | byteAt(data, i + 2);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  // One leftover byte yields two symbols and two leftover bytes yield three; the bits that are
  // missing read as zero.
  std::size_t rest = data.size() - i;
  if (rest == 0) return out;
  unsigned v = byteAt(data, i) << 16;
  if (rest == 2) v |= byteAt(data, i + 1) << 8;
  out += alphabet[v >> 18 & 63];
  out += alphabet[v >> 12 & 63];
  if (rest == 2) out += alphabet[v >> 6 & 63];
  if (pad) out.append(rest == 1 ? "==" : "=");
  return out;
}

}  // namespace

std::string sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    return std::string();  // only when libcrypto itself is broken
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string sha256Hex(std::string_view data) { return hexLower(sha256(data)); }

// context_ stays null when allocation fails; update then does nothing and finishHex answers an
// empty string.
SHA256Stream::SHA256Stream() : context_(EVP_MD_CTX_new()) {
  if (context_ != nullptr)
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

SHA256Stream::~SHA256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void SHA256Stream::update(std::string_view data) {
  if (context_ != nullptr)
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data.data(), data.size());
}

std::string SHA256Stream::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (context_ == nullptr ||
      EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &size) != 1) {
    return std::string();  // only when libcrypto itself is broken
  }
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string hexLower(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // The high nibble goes first, so 0xa0 gives "a0".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

Result<std::string> randomBytes(std::size_t count) {
  // RAND_bytes takes an int count, so larger requests are refused before the cast.
  if (count > static_cast<std::size_t>(INT_MAX)) return Error("random source: request too large");
  std::string out(count, '\0');
  // A zero count skips the call and answers an empty string.
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    return Error("random source: no random bytes available");
  }
  return out;
}

std::string base64Std(std::string_view data) { return base64(data, kStdAlphabet, true); }

std::string base64URLRaw(std::string_view data) { return base64(data, kURLAlphabet, false); }

}  // namespace orvanta
