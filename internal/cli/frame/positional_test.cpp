/*
 * Tests for the positional scanner: gathering value flags from a command tree, recognising a word
 * as a value flag, and which words are reported as positional, with and without a limit.
 */
#include "internal/cli/frame/positional.h"

#include <gtest/gtest.h>

namespace orvanta::cli {
namespace {

// Expected order is the record's flags, then the child's, then the grandchild's. --switch and
// jsonFlag() have no placeholder and are left out.
TEST(PositionalTest, ValueFlagsAreTheFlagsWithAPlaceholderInTheWholeSubtree) {
  commandSpec record = makeCommandSpec({"group"}, "A group.");
  record.Flags = {{"--top", "n", ""}, {"--switch", "", "On or off."}};
  commandSpec child = makeCommandSpec({"group", "verb"}, "A verb.");
  child.Flags = {{"--input", "json", ""}, jsonFlag()};
  commandSpec grandchild = makeCommandSpec({"group", "verb", "deeper"}, "Deeper.");
  grandchild.Flags = {{"--file", "path", ""}};
  child.Children = {grandchild};
  record.Children = {child};
  EXPECT_EQ(valueFlagsOf(record), (valueFlagList{"--top", "--input", "--file"}));
  EXPECT_EQ(joinValueFlags({"--a"}, {"--b", "--c"}), (valueFlagList{"--a", "--b", "--c"}));
}

TEST(PositionalTest, IsValueFlagTakesTheBareAndTheAssignedForm) {
  const valueFlagList flags = {"--name", "--app-id"};
  // "--app-id=a=b" counts, so text after the first "=" is not checked. The false cases show there
  // is no prefix matching ("--names", "--app") and no trimming inside isValueFlag.
  for (const char* word : {"--name", "--name=", "--name=x", "--app-id=a=b"}) {
    EXPECT_TRUE(isValueFlag(word, flags)) << word;
  }
  for (const char* word : {"--names", "--app", "-name", "name", " --name", "--name ", ""}) {
    EXPECT_FALSE(isValueFlag(word, flags)) << word;
  }
  EXPECT_FALSE(isValueFlag("--name", valueFlagList{}));
}

TEST(PositionalTest, ScannerPassesOverFlagsAndTheValuesOfItsOwnList) {
  const valueFlagList flags = {"--name"};
  struct Case {
    Words words;
    std::vector<std::size_t> indexes;
    Words positional;
  };
  // " --name " is trimmed and still takes "x", while "--app" is not listed, so its "x" is
  // positional. In the last row the first "--name" takes "--json" as its value and the second
  // takes "z", leaving only "y".
  const Case cases[] = {
      {{}, {}, {}},
      {{"a", " b ", "c"}, {0, 1, 2}, {"a", "b", "c"}},
      {{"--name", "x", "y"}, {2}, {"y"}},
      {{"--name=x", "y"}, {1}, {"y"}},
      {{" --name ", "x", "y"}, {2}, {"y"}},
      {{"--name"}, {}, {}},
      {{"--app", "x", "y"}, {1, 2}, {"x", "y"}},
      {{"--json", "", "\t", "-", "-x", "z"}, {5}, {"z"}},
      {{"--name", "--json", "y", "--name", "z"}, {2}, {"y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(positionalIndexes(c.words, flags), c.indexes);
    EXPECT_EQ(positionalWords(c.words, flags), c.positional);
  }
}

TEST(PositionalTest, ScannerStopsAtTheLimitAndPicksOneWordByIndex) {
  // With commonValueFlags "--limit" takes "5". Limit 2 stops after "a" and "b", index 3 is past
  // the last positional, and with an empty list "--limit" is passed over alone so "5" becomes the
  // first positional.
  const Words words = {"--limit", "5", " a ", "--json", "b", "c"};
  EXPECT_EQ(positionalIndexes(words, commonValueFlags(), 2), (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(positionalWords(words, commonValueFlags(), 1), (Words{"a"}));
  EXPECT_EQ(positionalWord(words, commonValueFlags()), "a");
  EXPECT_EQ(positionalWord(words, commonValueFlags(), 2), "c");
  EXPECT_EQ(positionalWord(words, commonValueFlags(), 3), "");
  EXPECT_EQ(positionalWord(words, valueFlagList{}), "5");
}

}  // namespace
}  // namespace orvanta::cli
