/*
 * Checks the digests against known SHA-256 values and the streamed digest against the one-shot
 * one. Also checks both Base64 forms for every remainder length, and that two random draws differ.
 */
#include "internal/support/crypto.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

TEST(Crypto, SHA256KnownDigests) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256(std::string(1000, 'a')).size(), 32u);
  // The explicit length keeps the leading zero byte in the string.
  EXPECT_EQ(hexLower(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST(Crypto, SHA256StreamMatchesTheOneShotDigest) {
  std::string data(200000, 'q');
  data += "tail";
  SHA256Stream stream;
  stream.update("");
  // Pieces of 4099 bytes do not divide the 200004 bytes evenly, so the last piece is short.
  for (std::size_t at = 0; at < data.size(); at += 4099)
    stream.update(std::string_view(data).substr(at, 4099));
  EXPECT_EQ(stream.finishHex(), sha256Hex(data));

  SHA256Stream empty;
  // A stream with no updates finishes with the digest of no data.
  EXPECT_EQ(empty.finishHex(), sha256Hex(""));
}

TEST(Crypto, Base64Forms) {
  // The bytes fb ff bf map to the last two symbols, the only ones where the two alphabets differ.
  struct Case {
    std::string data, standard, urlRaw;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
      {std::string("\x00\xfe", 2), "AP4=", "AP4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Std(c.data), c.standard) << c.standard;
    EXPECT_EQ(base64URLRaw(c.data), c.urlRaw) << c.standard;
  }
}

TEST(Crypto, RandomBytesAreFreshEachTime) {
  auto first = randomBytes(16);
  auto second = randomBytes(16);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 16u);
  EXPECT_NE(*first, *second);
  auto none = randomBytes(0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace orvanta
