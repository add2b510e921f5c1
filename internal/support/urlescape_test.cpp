/*
 * Checks each escaper against all 256 single bytes, with the expected form computed on its own
 * through snprintf. Whole strings then spot-check traversal in a segment, blank and plus in a
 * query, the key order of encodeQuery, and the request target's pass-through of '%', '#' and
 * "/../".
 */
#include "internal/support/urlescape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {
namespace {

// "%%%02X" gives '%' and two upper-case hex digits; four bytes hold them and the terminator.
std::string percent(unsigned char c) {
  char buffer[4];
  std::snprintf(buffer, sizeof buffer, "%%%02X", c);
  return buffer;
}

bool isAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every byte alone: kept when it is alphanumeric or in `kept`, else "%XX".
void expectByteByByte(std::string (*escape)(std::string_view), std::string_view kept,
                      std::string_view blankForm) {
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const std::string byte(1, static_cast<char>(c));
    std::string expected = percent(c);
    // An empty `blankForm` leaves the blank to its percent form, %20.
    if (isAlphanumeric(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
      expected = byte;
    } else if (c == ' ' && !blankForm.empty()) {
      expected = blankForm;
    }
    EXPECT_EQ(escape(byte), expected) << i;
  }
}

TEST(EscapePathSegment, KeepsUnreservedAndSubDelimiters) {
  expectByteByByte(escapePathSegment, "-_.~$&+:=@", "");
  EXPECT_EQ(escapePathSegment(""), "");
  EXPECT_EQ(escapePathSegment("app:x/y z"), "app:x%2Fy%20z");
  EXPECT_EQ(escapePathSegment("a;b,c?d%e#f"), "a%3Bb%2Cc%3Fd%25e%23f");
  EXPECT_EQ(escapePathSegment("../x"), "..%2Fx");
  EXPECT_EQ(escapePathSegment("caf\u00e9"), "caf%C3%A9");
}

TEST(EscapeQueryComponent, KeepsUnreservedAndWritesBlankAsPlus) {
  expectByteByByte(escapeQueryComponent, "-_.~", "+");
  EXPECT_EQ(escapeQueryComponent("a b+c"), "a+b%2Bc");
  EXPECT_EQ(escapeQueryComponent("x/y?z=1&w"), "x%2Fy%3Fz%3D1%26w");
  EXPECT_EQ(escapeQueryComponent("caf\u00e9"), "caf%C3%A9");
}

TEST(EncodeQuery, SortedKeysAndValuesInOrder) {
  using Values = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(encodeQuery({}), "");
  // The map sorts the keys, so "a" comes first whatever order the literal gives.
  EXPECT_EQ(encodeQuery(Values{{"b", {"2"}}, {"a", {"1", "0"}}}), "a=1&a=0&b=2");
  EXPECT_EQ(encodeQuery(Values{{"q", {"a b&c"}}, {"page size", {""}}}), "page+size=&q=a+b%26c");
  EXPECT_EQ(encodeQuery(Values{{"a", {}}, {"b", {"x"}}}), "b=x");
  // Byte order: 'Z' (0x5A) sorts before 'a' (0x61).
  EXPECT_EQ(encodeQuery(Values{{"Z", {"1"}}, {"a", {"2"}}}), "Z=1&a=2");
}

TEST(EscapeRequestTarget, EscapesOnlyBlanksControlsAndHighBytes) {
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const std::string byte(1, static_cast<char>(c));
    const bool escaped = c <= 0x20 || c >= 0x7F;
    EXPECT_EQ(escapeRequestTarget(byte), escaped ? percent(c) : byte) << i;
  }
  EXPECT_EQ(escapeRequestTarget("/v1/tools?q=a b"), "/v1/tools?q=a%20b");
  // Existing escapes, reserved bytes and dot segments all pass unchanged.
  EXPECT_EQ(escapeRequestTarget("/x/../y%2F?z=%&#"), "/x/../y%2F?z=%&#");
  EXPECT_EQ(escapeRequestTarget("/caf\u00e9\t"), "/caf%C3%A9%09");
}

}  // namespace
}  // namespace orvanta
