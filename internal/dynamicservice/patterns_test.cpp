/*
 * Table tests for the slug matchers, reference extraction and the small normalisers; each case
 * traces one edge of the scans.
 */
#include "internal/dynamicservice/patterns.h"

#include <gtest/gtest.h>

namespace orvanta::dynamicservice {
namespace {

TEST(Slugs, ServiceAndOperationSlugs) {
  struct Case {
    const char* text;
    bool slug;
    bool operation;
  };
  // The dot separates the two matchers: web.search_v2 is only a service slug, and ü fails both
  // because its bytes are not ASCII lower-case letters.
  const Case cases[] = {
      {"a", true, true},         {"a1", true, true},   {"web.search_v2", true, false},
      {"a-b_c", true, true},     {"a.", false, false}, {".a", false, false},
      {"Weather", false, false}, {"", false, false},   {"-a", false, false},
      {"a b", false, false},     {"ü", false, false},  {"9", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesSlug(c.text), c.slug) << c.text;
    EXPECT_EQ(matchesOperationSlug(c.text), c.operation) << c.text;
  }
}

TEST(TemplateReferences, EndAtTheFirstClosingBraceAndNeedOneCharacter) {
  // "${}" yields nothing but lets the later ${a} match, an unclosed ${open yields nothing, and
  // $${x} still finds x at the second dollar sign.
  const std::pair<const char*, std::vector<std::string_view>> cases[] = {
      {"${a}/${ b }", {"a", " b "}},
      {"${}${a}", {"a"}},
      {"${a${b}", {"a${b"}},
      {"${a}}", {"a"}},
      {"$ {a} ${open", {}},
      {"${line\nbreak}", {"line\nbreak"}},
      {"$${x}", {"x"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(templateReferences(text), expected) << text;
}

TEST(Normalisers, CleanStringsNormalizeDefaultAndMethods) {
  EXPECT_EQ(cleanStrings({" a ", "", "b", "a", "  ", "B", "b "}),
            (std::vector<std::string>{"a", "b", "B"}));
  EXPECT_EQ(normalizeDefault(" Public ", "private"), "public");
  EXPECT_EQ(normalizeDefault(" \t", "private"), "private");
  EXPECT_EQ(replaceNonSlugRuns("my_shop!!x y", "-"), "my_shop-x-y");
  for (const char* method : {"GET", " get ", "Put", "POST", "patch", "DELETE"}) {
    EXPECT_TRUE(allowedHTTPMethod(method)) << method;
  }
  // Only the surrounding blanks are trimmed, so the inner blank of "GE T" makes it fail.
  for (const char* method : {"OPTIONS", "", "HEAD", "GE T"}) {
    EXPECT_FALSE(allowedHTTPMethod(method)) << method;
  }
}

TEST(CanonicalOperationID, JoinsTrimmedIDs) {
  EXPECT_EQ(CanonicalOperationID(" svc ", " op "), "svc.op");
  EXPECT_EQ(CanonicalOperationID("", "op"), "op");
  EXPECT_EQ(CanonicalOperationID("svc", " "), "svc");
}

}  // namespace
}  // namespace orvanta::dynamicservice
