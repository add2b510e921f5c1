/*
 * Table-driven checks of the text helpers: each row pairs an input with the exact expected output,
 * and every failure message names the row that broke. The rows pin down the edges a change could
 * move: invalid or cut-off UTF-8, Unicode white space against look-alikes, ASCII-only case
 * folding, and the empty text for each function.
 */
#include "internal/support/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

// One row for quote: the raw bytes and the whole expected output, outer double quotes included.
struct QuoteCase {
  std::string text;
  std::string quoted;
};

TEST(TextQuote, EscapesLikePercentQ) {
  const std::vector<QuoteCase> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"a\tb", R"("a\tb")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"\xff", R"("\xff")"},
      {"a\x80z", R"("a\x80z")"},
      {"\xe2\x82", R"("\xe2\x82")"},                  // cut-off sequence: each byte alone
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // encoded surrogate
      {"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong "/"
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
      {"\u00a0", R"("\u00a0")"},
      {"\u0085", R"("\u0085")"},
      {"\u00ad", R"("\u00ad")"},  // soft hyphen (format character)
      {"\u2028", R"("\u2028")"},
      {"\u200b", R"("\u200b")"},
      {"\ufeff", R"("\ufeff")"},
      {"\ue000", R"("\ue000")"},  // private use
      {"\U000f0000", R"("\U000f0000")"},
      {"\U000e0001", R"("\U000e0001")"},  // language tag (format character)
      {"caf\u00e9 \u65e5\u672c e\u0301", "\"caf\u00e9 \u65e5\u672c e\u0301\""},
      {"\U0001f600\U0001f44d", "\"\U0001f600\U0001f44d\""},
      {"\ufffd", "\"\ufffd\""},  // a well-formed replacement character is printable
  };
  // The expected, already escaped form goes into the failure message, since the raw input may hold
  // control bytes.
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.quoted;
}

TEST(TextPadding, CountsCodePointsAndNeverCuts) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string padded;
  };
  const std::vector<Case> cases = {
      {"ab", 4, "ab  "},
      {"", 3, "   "},
      {"exactly", 7, "exactly"},
      {"much-too-long", 4, "much-too-long"},
      {"h\u00e9llo", 6, "h\u00e9llo "},
      {"\U0001f600", 2, "\U0001f600 "},
      {"\xff\xfe", 3, "\xff\xfe "},  // invalid bytes count one each
  };
  for (const auto& c : cases) EXPECT_EQ(padRight(c.text, c.width), c.padded) << c.text;

  // Each byte of a broken sequence counts on its own: the cut-off pair counts 2, and "a" followed
  // by the three bytes of an encoded surrogate counts 4.
  EXPECT_EQ(codePointCount(""), 0u);
  EXPECT_EQ(codePointCount("h\u00e9\u65e5\U0001f600"), 4u);
  EXPECT_EQ(codePointCount("\xe2\x82"), 2u);
  EXPECT_EQ(codePointCount("a\xed\xa0\x80"), 4u);
}

// U+0085 and U+00A0 are white space, while U+200B, U+180E, U+FEFF and U+2060 are not, so trimming
// and splitting keep those in the text.
TEST(TextSpace, RecognisesUnicodeWhiteSpace) {
  for (char32_t c :
       {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000',
        U'\u2005', U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(isUnicodeSpace(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'a', U'\0', U'\x1c', U'\u200b', U'\u180e', U'\ufeff', U'\u2060', U'\ufffd'}) {
    EXPECT_FALSE(isUnicodeSpace(c)) << static_cast<unsigned>(c);
  }
}

// Only whole, well-formed white-space sequences are removed: the last row trims the valid
// "\xc2\xa0" and keeps the stray "\xe2" before it.
TEST(TextSpace, TrimSpaceRemovesUnicodeWhiteSpaceOnly) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {" \t\n ", ""},
      {"  a b  ", "a b"},
      {"\u00a0x\u3000", "x"},
      {"\u2028\u2029 x y \u202f\u205f", "x y"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not white space
      {"\xa0x\xa0", "\xa0x\xa0"},          // a lone byte 0xA0 is not U+00A0
      {"x\xe2\x80", "x\xe2\x80"},          // cut-off sequence at the end
      {"x \xc2\xa0", "x"},
      {"\xe2\xc2\xa0", "\xe2"},
  };
  // trimSpace and trimSpaceView must agree on every row.
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(trimSpace(text), trimmed) << quote(text);
    EXPECT_EQ(trimSpaceView(text), trimmed) << quote(text);
  }
}

// A run of any length or mix is one break, leading and trailing runs give no empty field, and a
// lone byte 0xA0 does not split.
TEST(TextSpace, SplitFieldsAtRunsOfWhiteSpace) {
  using Fields = std::vector<std::string>;
  const std::vector<std::pair<std::string, Fields>> cases = {
      {"", {}},
      {" \t \n", {}},
      {"one", {"one"}},
      {" a  b\tc\n", {"a", "b", "c"}},
      {"a\u2003b\u00a0\u00a0c", {"a", "b", "c"}},
      {"a\xa0"
       "b",
       {"a\xa0"
        "b"}},
      {"\u65e5 \u672c", {"\u65e5", "\u672c"}},
  };
  for (const auto& [text, fields] : cases) EXPECT_EQ(splitFields(text), fields) << quote(text);
}

// Bytes outside A-Z and a-z pass through unchanged, so the two-byte letters Ä and ä keep their
// case and never compare equal.
TEST(TextAscii, CaseFunctionsTouchOnlyAsciiLetters) {
  EXPECT_EQ(toLowerAscii("Content-Type \u00c4Z"), "content-type \u00c4z");
  EXPECT_EQ(toUpperAscii("bearer x-1 \u00e4"), "BEARER X-1 \u00e4");
  EXPECT_TRUE(equalFoldAscii("Content-Type", "content-TYPE"));
  EXPECT_TRUE(equalFoldAscii("", ""));
  EXPECT_FALSE(equalFoldAscii("abc", "abcd"));
  EXPECT_FALSE(equalFoldAscii("\u00e4", "\u00c4"));
  EXPECT_FALSE(equalFoldAscii("[", "{"));  // 0x5B and 0x7B differ by the case bit only
}

// joinTexts keeps empty parts, so two separators meet around them.
TEST(TextJoinAndTrim, JoinAndTrimTrailing) {
  EXPECT_EQ(joinTexts({}, ", "), "");
  EXPECT_EQ(joinTexts({"a"}, ", "), "a");
  EXPECT_EQ(joinTexts({"a", "", "c"}, ", "), "a, , c");

  EXPECT_EQ(trimTrailing("a///", '/'), "a");
  EXPECT_EQ(trimTrailing("///", '/'), "");
  EXPECT_EQ(trimTrailing("/a/b", '/'), "/a/b");
  EXPECT_EQ(trimTrailing("", '/'), "");
  EXPECT_EQ(trimTrailingNewlines("line\n\n\n"), "line");
  // Only \n is removed: the carriage return before the final newline stays.
  EXPECT_EQ(trimTrailingNewlines("a\nb\r\n"), "a\nb\r");
  EXPECT_EQ(trimTrailingNewlines("\n"), "");
}

// Inside single quotes a POSIX shell expands nothing, so $HOME and double quotes stay literal;
// only the single quote itself needs the close, double-quoted quote, reopen sequence.
TEST(ShellQuote, QuotesForAPosixShell) {
  EXPECT_EQ(shellQuote(""), "''");
  EXPECT_EQ(shellQuote("a b"), "'a b'");
  EXPECT_EQ(shellQuote("it's"), R"('it'"'"'s')");
  EXPECT_EQ(shellQuote("$HOME \"x\""), R"('$HOME "x"')");
}

// The check is per byte, so any multi-byte UTF-8 letter fails, while the empty word passes.
TEST(Text, PlainWordsHoldOnlyLettersDigitsAndTheGivenPunctuation) {
  EXPECT_TRUE(isPlainWord("", "-"));
  EXPECT_TRUE(isPlainWord("app:deploy.v2-x_1", "-_.:"));
  EXPECT_FALSE(isPlainWord("a/b", "-_.:"));
  EXPECT_FALSE(isPlainWord("$(id)", "-_.:"));
  EXPECT_FALSE(isPlainWord("caf\xc3\xa9", "-_.:"));
}

}  // namespace
}  // namespace orvanta
