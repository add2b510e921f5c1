/*
 * Checks that every scalar value survives appendUtf8 and decodeCodePoint, that each kind of
 * malformed sequence decodes as one invalid byte, that isValidUtf8 accepts only texts made of
 * whole code points, and which code points isPrintableCodePoint's table holds.
 */
#include "internal/support/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(Utf8Decode, EveryCodePointRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are skipped because appendUtf8 writes U+FFFD for them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string encoded;
    appendUtf8(encoded, c);
    DecodedCodePoint decoded = decodeCodePoint(encoded, 0);
    ASSERT_TRUE(decoded.valid) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(decoded.codePoint, c);
    ASSERT_EQ(decoded.length, encoded.size());
  }
}

TEST(Utf8Decode, MalformedInputDecodesOneByteAtATime) {
  for (std::string bad :
       {"\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf",
        "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xe2\x82",
        "\xf0\x9f\x98", "\xc3(", "\xe2(\xa1"}) {
    DecodedCodePoint decoded = decodeCodePoint(bad, 0);
    EXPECT_FALSE(decoded.valid) << bad;
    EXPECT_EQ(decoded.length, 1u);
    EXPECT_EQ(decoded.codePoint, U'\ufffd');
  }
  // Decoding may start at any offset inside the text.
  DecodedCodePoint inside = decodeCodePoint("a\xc3\xa9", 1);
  EXPECT_TRUE(inside.valid);
  EXPECT_EQ(inside.codePoint, U'\u00e9');
}

TEST(Utf8Valid, AcceptsWholeCodePointsOnly) {
  for (const std::string& good :
       std::initializer_list<std::string>{"", "plain", "caf\xc3\xa9", "\xe2\x82\xac",
                                          "\xf0\x9f\x98\x80", std::string("nul\0inside", 10)}) {
    EXPECT_TRUE(isValidUtf8(good)) << good;
  }
  for (std::string bad : {"\x89PNG", "ok\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\x80"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
}

TEST(Utf8Printable, TableCoversTheGraphicCategoriesAndTheBlank) {
  // A combining mark (category M) and U+FFFD are printable as well as letters and symbols.
  for (char32_t c : {U' ', U'!', U'~', U'\u00a1', U'\u00e9', U'\u0301', U'\u20ac', U'\u65e5',
                     U'\ufffd', U'\U0001f600', U'\U00020000'}) {
    EXPECT_TRUE(isPrintableCodePoint(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c :
       {U'\0', U'\x1f', U'\x7f', U'\u0085', U'\u00a0', U'\u00ad', U'\u2028', U'\u200b', U'\u3000',
        U'\ufeff', U'\ue000', U'\U000e0001', U'\U0010ffff', char32_t{0xD800}, char32_t{0x110000}}) {
    EXPECT_FALSE(isPrintableCodePoint(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace orvanta
