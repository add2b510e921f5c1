// Text forms used by every subsystem: quoting, padding,
// Unicode-aware trimming and the decimal forms of numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// "%q": the text in double quotes; \" \\ \a \b \f \n \r \t \v escaped, other
// control bytes and invalid UTF-8 bytes as \xNN (lower-case), non-printable
// code points as \uNNNN or \UNNNNNNNN, printable UTF-8 kept as it is.
std::string quote(std::string_view text);

// "%v" of a double: shortest digits, exponent form (1e+06, 1e-05, 1.5e+21)
// when the decimal exponent is below -4 or at least 6, plain otherwise.
std::string plainNumber(double value);

// Shortest decimal text that reads back as the same double, always in plain
// notation (no exponent): 12.5, 100, 0, 0.0001, -3, 1e21 as 1000000000000000000000.
std::string shortestDecimal(double value);

// The text padded on the right with blanks to `width` code points; never cut.
std::string padRight(std::string_view text, std::size_t width);

// Number of code points (invalid bytes count one each).
std::size_t codePointCount(std::string_view text);

// White space of Unicode (tab, newline, vertical tab, form feed, carriage
// return, blank, U+0085, U+00A0 and the separators U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool isUnicodeSpace(char32_t codePoint);

// The text without leading and trailing Unicode white space.
std::string trimSpace(std::string_view text);
std::string_view trimSpaceView(std::string_view text);

// The pieces between runs of Unicode white space (never empty pieces).
std::vector<std::string> splitFields(std::string_view text);

std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);
bool equalFoldAscii(std::string_view a, std::string_view b);

std::string joinTexts(const std::vector<std::string>& parts, std::string_view separator);

// Text with every trailing occurrence of `suffix` removed ("a///" -> "a").
std::string trimTrailing(std::string_view text, char suffix);

// The text quoted for a POSIX shell command line: in single quotes, each
// single quote written as '"'"'; "''" for the empty text.
std::string shellQuote(std::string_view text);

// True when every byte is an ASCII letter or digit or one of `punctuation`
// (so also for the empty text): a word that goes into a command line as it is.
bool isPlainWord(std::string_view text, std::string_view punctuation);

// Text with every trailing newline removed.
std::string trimTrailingNewlines(std::string_view text);

}  // namespace orvanta
