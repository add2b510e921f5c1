/*
 * Table tests for the word scanners in flags.cpp. Each feeds Words to one function, compares the
 * result, and prints the words on failure. They pin how exact matching is: surrounding blanks,
 * letter case and prefixes such as "--apps" never match, and values come back untrimmed.
 */
#include "internal/cli/frame/flags.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

TEST(FlagsTest, HasFlagComparesWholeWordsExactly) {
  struct Case {
    Words words;
    bool want;
  };
  const Case cases[] = {
      {{}, false},          {{"--json"}, true},   {{"x", "--json", "y"}, true},
      {{"--json "}, false}, {{" --json"}, false}, {{"--json=true"}, false},
      {{"--JSON"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasFlag(c.words, "--json"), c.want) << ::testing::PrintToString(c.words);
  }
}

// Only the exact words "--help" and "-h" count; "--help=1", "-H", "help" and "--h" do not.
TEST(FlagsTest, WantsHelpTakesEitherHelpWord) {
  EXPECT_TRUE(wantsHelp(Words{"deploy", "--help"}));
  EXPECT_TRUE(wantsHelp(Words{"-h", "deploy"}));
  EXPECT_FALSE(wantsHelp(Words{"--help=1", "-H", "help", "--h"}));
  EXPECT_FALSE(wantsHelp(Words{}));
}

// The first match in word order wins, whichever form it takes. A value may itself contain '=' or
// start with '-', and a flag preceded by a blank is not recognised.
TEST(FlagsTest, FlagValueTakesTheFirstMatch) {
  struct Case {
    Words words;
    std::string flag;
    std::string want;
  };
  const Case cases[] = {
      {{"--app", "--json"}, "--app", "--json"},
      {{"--app"}, "--app", ""},
      {{"--app=x", "--app", "y"}, "--app", "x"},
      {{"--app", "y", "--app=x"}, "--app", "y"},
      {{"--apps", "x"}, "--app", ""},
      {{"--apps=x"}, "--app", ""},
      {{"--app="}, "--app", ""},
      {{"--app", ""}, "--app", ""},
      {{"--app", "a=b"}, "--app", "a=b"},
      {{"--app=a=b"}, "--app", "a=b"},
      {{"--app=  spaced "}, "--app", "  spaced "},
      {{"--limit", "-5"}, "--limit", "-5"},
      {{" --limit", "5"}, "--limit", ""},
      {{"x", "--app"}, "--app", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flagValue(c.words, c.flag), c.want) << ::testing::PrintToString(c.words);
  }
}

// A bare trailing "--tag" adds nothing, while an explicitly empty value, in either form, is kept
// as "".
TEST(FlagsTest, FlagValuesCollectsEveryValueInOrder) {
  struct Case {
    Words words;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--tag", "--tag", "x"}, {"--tag"}},
      {{"--tag=a", "--tag", "b", "--tag"}, {"a", "b"}},
      {{"--tag", "", "--tag="}, {"", ""}},
      {{"--tags", "a", "--tag", "b"}, {"b"}},
      {{"--tag"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flagValues(c.words, "--tag"), c.want) << ::testing::PrintToString(c.words);
  }
}

// Bare numbers, surrounding blanks, zero and negatives all fall back. Compound values like
// "1m30s", fractional hours, milliseconds and a leading plus are accepted.
TEST(FlagsTest, ParseDurationFlagFallsBackUnlessPositive) {
  const Duration fallback = 7s;
  struct Case {
    Words words;
    Duration want;
  };
  const Case cases[] = {
      {{}, fallback},
      {{"--timeout"}, fallback},
      {{"--timeout="}, fallback},
      {{"--timeout", "5"}, fallback},
      {{"--timeout", "0s"}, fallback},
      {{"--timeout", "0"}, fallback},
      {{"--timeout", "-1s"}, fallback},
      {{"--timeout", " 5s"}, fallback},
      {{"--timeout", "5s "}, fallback},
      {{"--timeout", "soon"}, fallback},
      {{"--timeout", "90s"}, 90s},
      {{"--timeout=1m30s"}, 90s},
      {{"--timeout", "1.5h"}, 90min},
      {{"--timeout", "300ms"}, 300ms},
      {{"--timeout", "+2s"}, 2s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDurationFlag(c.words, "--timeout", fallback).count(), c.want.count())
        << ::testing::PrintToString(c.words);
  }
}

// Each of the thirteen flags is also recognised in its "=x" form. Near misses such as "--app-id",
// "-app" or " --app" are rejected.
TEST(FlagsTest, TakesValueFlagKnowsExactlyThirteenFlags) {
  for (const char* flag :
       {"--service-id", "--category", "--scope", "--limit", "--app", "--input", "--input-file",
        "--image-file", "--timeout", "--interval", "--visibility", "--value", "--value-file"}) {
    EXPECT_TRUE(takesValueFlag(flag)) << flag;
    EXPECT_TRUE(takesValueFlag(std::string(flag) + "=x")) << flag;
  }
  for (const char* word : {"--name", "--file", "--manifest", "--json", "--apps", "--app-id",
                           "--appx=1", "-app", "app", "", " --app"}) {
    EXPECT_FALSE(takesValueFlag(word)) << word;
  }
}

// Words are trimmed, and blank words and a lone "-" are skipped, so "  svc  " gives "svc". A known
// value flag consumes the next word even when it is a flag, as "--limit --json y" gives "y".
// Unknown flags like --name consume nothing, so "foo" after --name counts as positional.
TEST(FlagsTest, FirstPositionalArgSkipsFlagsAndTheirValues) {
  struct Case {
    Words words;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--json", "--app", "x", "y"}, "y"},
      {{"--app=x", "y"}, "y"},
      {{"--name", "foo", "."}, "foo"},
      {{"--input"}, ""},
      {{" ", "\t", ""}, ""},
      {{"-"}, ""},
      {{"-", "z"}, "z"},
      {{"  svc  ", "other"}, "svc"},
      {{" --app ", "x", "y"}, "y"},
      {{"--limit", "--json", "y"}, "y"},
      {{"--app=x=y", "z"}, "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstPositionalArg(c.words), c.want) << ::testing::PrintToString(c.words);
  }
}

// Pieces are trimmed of blanks, tabs and newlines, inner blanks stay, and the input order is kept.
TEST(FlagsTest, SplitListTrimsAndDropsEmptyPieces) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},         {" a, ,b,,", {"a", "b"}},     {" , ,, ", {}},
      {"one", {"one"}}, {"b, a ,c", {"b", "a", "c"}}, {"\ta b\n,c", {"a b", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitList(c.text), c.want) << c.text;
  }
}

// Unreserved characters and sub-delimiters stay as they are. '/', blanks, ';', ',', '?', '%' and
// non-ASCII bytes become upper-case percent escapes, and ':' does too.
TEST(FlagsTest, PathEscapeServiceIDEscapesColons) {
  EXPECT_EQ(pathEscapeServiceID("app:x/y z"), "app%3Ax%2Fy%20z");
  EXPECT_EQ(pathEscapeServiceID("web.search"), "web.search");
  EXPECT_EQ(pathEscapeServiceID("a-_.~$&+=@b"), "a-_.~$&+=@b");
  EXPECT_EQ(pathEscapeServiceID(";,?%"), "%3B%2C%3F%25");
  EXPECT_EQ(pathEscapeServiceID("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(pathEscapeServiceID(""), "");
}

}  // namespace
}  // namespace orvanta::cli
