/*
 * Tests dispatchGroup and groupCommandSpec against a two-verb group whose verbs echo what they
 * receive, so the captured output shows which handler ran and with which words. The second verb
 * has no help record, which lets the tests check that it still dispatches but is left out of the
 * help listing. Error cases check both the message and that nothing was printed.
 */
#include "internal/cli/frame/command.h"

#include <gtest/gtest.h>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

// The verbs print their word and the words they were given.
Status firstVerb(Context& ctx, Args args) {
  ctx.out("first");
  // Each received word is echoed after a space, which makes the arguments passed by dispatchGroup
  // visible in out().
  for (const std::string& word : args) ctx.out(" " + word);
  ctx.out("\n");
  return okStatus();
}

Status secondVerb(Context& ctx, Args) {
  ctx.out("second\n");
  return okStatus();
}

commandSpec firstRecord() { return makeCommandSpec({"fam", "sub", "first"}, "The first."); }

commandGroup familyGroup(onNoWords noWords, onUnknownWord unknownWord,
                         std::string_view usageError = {}) {
  // makeCommandSpec turns the header path {"fam", "sub"} into {"tarvel", "fam", "sub"};
  // unknown-word messages skip the first element and say "fam sub".
  return {
      .header = groupHeader({"fam", "sub"}, "A family.", "orvanta fam sub <first|second>", "tools"),
      .verbs = {{"first", firstVerb, firstRecord}, {"second", secondVerb, nullptr}},
      .noWords = noWords,
      .unknownWord = unknownWord,
      .usageError = usageError,
  };
}

class DispatchGroupTest : public testing::CommandTest {};

TEST_F(DispatchGroupTest, AKnownWordRunsItsVerbWithTheWordsAfterIt) {
  const commandGroup group = familyGroup(onNoWords::printHelp, onUnknownWord::usageError);
  ASSERT_TRUE(dispatchGroup(ctx, group, Words{"first", "a", "--json"}));
  ASSERT_TRUE(dispatchGroup(ctx, group, Words{"second"}));
  EXPECT_EQ(out(), "first a --json\nsecond\n");
}

TEST_F(DispatchGroupTest, NoWordsDoWhatTheGroupSays) {
  ASSERT_TRUE(
      dispatchGroup(ctx, familyGroup(onNoWords::printHelp, onUnknownWord::usageError), Words{}));
  ASSERT_TRUE(
      dispatchGroup(ctx, familyGroup(onNoWords::runFirstVerb, onUnknownWord::usageError), Words{}));
  // The help names "orvanta fam sub" because printRecordHelp renames the root word, and it lists
  // only "first" because "second" has no record. "first" is padded to 14 columns plus one space.
  // The trailing "first\n" comes from the runFirstVerb call.
  EXPECT_EQ(out(),
            "orvanta fam sub\nA family.\n\nUsage:\n  orvanta fam sub <first|second>\n\n"
            "Commands:\n  first          The first.\n"
            "first\n");
  auto failed = dispatchGroup(
      ctx, familyGroup(onNoWords::usageError, onUnknownWord::usageError, "usage: own text"),
      Words{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "usage: own text");
}

TEST_F(DispatchGroupTest, AnUnknownWordIsReportedAsTheGroupSays) {
  struct Case {
    commandGroup group;
    Words words;
    const char* error;
  };
  // Matching is case-sensitive, so "First" is unknown; "--json" as the first word is also unknown
  // even when a verb follows; the expected message shows the tab escaped by quote.
  const Case cases[] = {
      {familyGroup(onNoWords::printHelp, onUnknownWord::usageError),
       {"First"},
       "usage: orvanta fam sub <first|second>"},
      {familyGroup(onNoWords::printHelp, onUnknownWord::usageError, "usage: own text"),
       {"--json", "first"},
       "usage: own text"},
      {familyGroup(onNoWords::printHelp, onUnknownWord::nameTheWord, "usage: own text"),
       {"fir\tst"},
       "unknown fam sub command \"fir\\tst\""},
  };
  for (const Case& c : cases) {
    auto status = dispatchGroup(ctx, c.group, c.words);
    ASSERT_FALSE(status) << c.error;
    EXPECT_EQ(status.error().message(), c.error);
  }
  EXPECT_EQ(out(), "");
}

TEST(GroupCommandSpecTest, ListsTheVerbsThatHaveARecord) {
  commandSpec spec = groupCommandSpec(familyGroup(onNoWords::printHelp, onUnknownWord::usageError));
  // The raw record keeps the builders' root word; the rename to the CLI name happens only when
  // printing.
  EXPECT_EQ(spec.Path, (std::vector<std::string>{"tarvel", "fam", "sub"}));
  EXPECT_EQ(spec.Category, "tools");
  EXPECT_EQ(spec.Description, "");
  ASSERT_EQ(spec.Children.size(), 1u);
  EXPECT_EQ(spec.Children[0].Name, "first");
  commandSpec described = groupHeader({"g"}, "S.", "orvanta g", "apps", "D.", {"orvanta g x"});
  EXPECT_EQ(described.Description, "D.");
  EXPECT_EQ(described.Examples, (std::vector<std::string>{"orvanta g x"}));
}

}  // namespace
}  // namespace orvanta::cli
