/*
 * Checks every text against both mappings: ß expanding to SS, a final sigma when lowering, a
 * script without case, blanks that are not trimmed, and invalid bytes around a letter that is
 * still mapped.
 */
#include "internal/support/unicode_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

struct CaseMapping {
  std::string text;
  std::string lower;
  std::string upper;
};

TEST(UnicodeCase, MapsEveryScriptAndKeepsInvalidBytes) {
  const std::vector<CaseMapping> cases = {
      {"", "", ""},
      {"Web.Search 42", "web.search 42", "WEB.SEARCH 42"},
      {"Über", "über", "ÜBER"},
      {"éclair", "éclair", "ÉCLAIR"},
      {"Ü.T", "ü.t", "Ü.T"},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", "ΣΊΣΥΦΟΣ"},  // a final sigma
      {"straße", "straße", "STRASSE"},
      {"日本", "日本", "日本"},
      {" Über ", " über ", " ÜBER "},  // no trimming
      {"\xff"
       "Ä\xc3",
       "\xff"
       "ä\xc3",
       "\xff"
       "Ä\xc3"},
  };
  for (const CaseMapping& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toLowerUnicode(c.text), c.lower);
    EXPECT_EQ(toUpperUnicode(c.text), c.upper);
  }
}

}  // namespace
}  // namespace orvanta
