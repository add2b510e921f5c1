/*
 * Pins down how the help catalog behaves, using the frame's own records: the text and JSON
 * layouts, the dropping of empty sections and members, the rewrite of "tarvel" to a CLI name, the
 * cleaning of help words and the lookup of a record by them. Each helper builds a fresh tree with
 * frameTree, so no test shares state with another. Records are written with "tarvel" and only read
 * "orvanta" after commandSpecWithCLIName, which is why the expected texts differ from the specs
 * that build them.
 */
#include "internal/cli/frame/commandspec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "internal/cli/frame/account.h"
#include "internal/cli/frame/doctor.h"
#include "internal/cli/frame/login.h"
#include "internal/cli/frame/recipes.h"
#include "internal/support/json.h"
#include "internal/support/text.h"
#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using Path = std::vector<std::string>;

// The frame's own part of the catalog.
commandSpec frameTree() {
  // rootCommandRecord comes without children, so only these six records and the root can be found
  // by the lookups below.
  commandSpec root = rootCommandRecord();
  root.Children = {loginCommandSpec(),   whoamiCommandSpec(),  doctorCommandSpec(),
                   versionCommandSpec(), recipesCommandSpec(), quickstartCommandSpec()};
  // The rewrite runs last, so every child reaches the tests already renamed.
  return commandSpecWithCLIName("orvanta", root);
}

// Runs the whole printing path. The test also fails if printing returns an error or writes
// anything to stderr, and only stdout is returned.
std::string helpText(const Path& words, bool json) {
  CapturedConsole console;
  Status status = printCommandHelp(console, frameTree(), words, json);
  EXPECT_TRUE(status) << (status ? "" : status.error().message());
  EXPECT_EQ(console.stderrText(), "");
  return console.stdoutText();
}

// Always searches a freshly built frame tree, so the tests can pass just the words.
bool findCommandSpec(const Path& words, commandSpec& found) {
  return cli::findCommandSpec(frameTree(), words, found);
}

// Printed help ends in one newline, which formatCommandHelp leaves off. The flag column is 20
// characters plus one space, so "--json" is followed by 15 spaces.
TEST(CommandSpecTest, WhoamiTextHelp) {
  EXPECT_EQ(helpText({"whoami"}, false),
            "orvanta whoami\n"
            "Show the current Orvanta account for this CLI session.\n"
            "\n"
            "Usage:\n"
            "  orvanta whoami [--json]\n"
            "\n"
            "Flags:\n"
            "  --json               Print JSON.\n"
            "\n"
            "Examples:\n"
            "  orvanta whoami\n");
}

// JSON help is indented two spaces with one member per line. Empty members are left out: here
// description, tool_id, flags and children. The path holds the renamed root word and then the
// command word.
TEST(CommandSpecTest, VersionJSONHelp) {
  EXPECT_EQ(helpText({"version"}, true),
            "{\n"
            "  \"name\": \"version\",\n"
            "  \"path\": [\n"
            "    \"orvanta\",\n"
            "    \"version\"\n"
            "  ],\n"
            "  \"summary\": \"Print the CLI version.\",\n"
            "  \"usage\": \"orvanta version\",\n"
            "  \"category\": \"account\",\n"
            "  \"examples\": [\n"
            "    \"orvanta version\"\n"
            "  ]\n"
            "}\n");
}

// The description follows after a blank line. The example that calls the binary by its path is
// rewritten too, because its "tarvel" is followed by a space.
TEST(CommandSpecTest, DoctorAndQuickstartRecords) {
  commandSpec doctor;
  ASSERT_TRUE(findCommandSpec({"doctor"}, doctor));
  EXPECT_EQ(formatCommandHelp(doctor),
            "orvanta doctor\n"
            "Check CLI version, npm package wrapper, and agent bootstrap health.\n"
            "\n"
            "Use this before long deploys, especially from no-context agents. It catches stale "
            "global binaries and recommends the project-local latest npm package path.\n"
            "\n"
            "Usage:\n"
            "  orvanta doctor [--require-latest] [--json]\n"
            "\n"
            "Flags:\n"
            "  --require-latest     Exit non-zero when npm has a newer orvanta version.\n"
            "  --json               Print raw JSON.\n"
            "\n"
            "Examples:\n"
            "  orvanta doctor\n"
            "  ./node_modules/.bin/orvanta doctor --require-latest");

  commandSpec recipes, quickstart;
  ASSERT_TRUE(findCommandSpec({"recipes"}, recipes));
  ASSERT_TRUE(findCommandSpec({"quickstart"}, quickstart));
  EXPECT_EQ(quickstart.Path, (Path{"orvanta", "quickstart"}));
  EXPECT_EQ(quickstart.Summary, "Alias for recipes.");
  EXPECT_EQ(quickstart.Usage, "orvanta quickstart [--json]");
  // The alias copies the description of recipes but lists the two examples in the opposite order
  // and has a category of its own.
  EXPECT_EQ(quickstart.Examples, (Path{"orvanta quickstart", "orvanta recipes"}));
  EXPECT_EQ(recipes.Examples, (Path{"orvanta recipes", "orvanta quickstart"}));
  EXPECT_EQ(quickstart.Description, recipes.Description);
  EXPECT_EQ(quickstart.Category, "quickstart");
  // quickstart carries the plain jsonFlag description, where doctor above carries the raw variant.
  ASSERT_EQ(quickstart.Flags.size(), 1u);
  EXPECT_EQ(quickstart.Flags[0].Description, "Print JSON.");

  commandSpec login;
  ASSERT_TRUE(findCommandSpec({"login"}, login));
  EXPECT_EQ(login.Usage, "orvanta login [--platform-url url] [--api-base-url url]");
  // The usage line names flags that have no Flags entries, so login's help prints no Flags
  // section.
  EXPECT_TRUE(login.Flags.empty());
  EXPECT_EQ(login.Examples, (Path{"orvanta login"}));
}

// Shows the column rules. Command names fill 14 characters and flag words (name and value) fill
// 20, each followed by one space; longer entries run on after a single space. Padding counts
// characters, not bytes, so the escaped multibyte name fills the same 15-column cell as the
// others. A flag without a description keeps its trailing padding. ToolID comes last, under "Tool
// protocol", and Category is never printed.
TEST(CommandSpecTest, FormatCommandHelpLayout) {
  commandSpec spec;
  spec.Name = "grp";
  spec.Path = {"orvanta", "grp"};
  spec.Summary = "Group summary.";
  spec.Description = "A description.";
  spec.Usage = "orvanta grp <sub>";
  spec.ToolID = "grp.run";
  spec.Category = "apps";
  spec.Flags = {{"--payment-price-credits", "credits", "Price."},
                {"--limit", "n", "Limit."},
                {"--yes", "", ""}};
  spec.Examples = {"orvanta grp sub"};
  spec.Children = {makeCommandSpec({"grp", "fourteen-chars"}, "Fourteen."),
                   makeCommandSpec({"grp", "fifteen-charsxx"}, "Fifteen."),
                   makeCommandSpec({"grp", "\xc3\xa9t\xc3\xa9"}, "Summer.")};
  EXPECT_EQ(formatCommandHelp(spec),
            "orvanta grp\n"
            "Group summary.\n"
            "\n"
            "A description.\n"
            "\n"
            "Usage:\n"
            "  orvanta grp <sub>\n"
            "\n"
            "Commands:\n"
            "  fourteen-chars Fourteen.\n"
            "  fifteen-charsxx Fifteen.\n"
            "  \xc3\xa9t\xc3\xa9            Summer.\n"
            "\n"
            "Flags:\n"
            "  --payment-price-credits credits Price.\n"
            "  --limit n            Limit.\n"
            "  --yes                \n"
            "\n"
            "Examples:\n"
            "  orvanta grp sub\n"
            "\n"
            "Tool protocol:\n"
            "  grp.run");
}

// A record with only a path prints just its title. Each section appears only when its own field is
// non-empty. Trailing newlines are trimmed from the whole text, which is how the description's
// "\n\n" disappears.
TEST(CommandSpecTest, FormatCommandHelpLeavesOutEmptySections) {
  commandSpec bare;
  bare.Path = {"orvanta", "x"};
  EXPECT_EQ(formatCommandHelp(bare), "orvanta x");

  commandSpec usageOnly = bare;
  usageOnly.Usage = "orvanta x";
  EXPECT_EQ(formatCommandHelp(usageOnly), "orvanta x\n\nUsage:\n  orvanta x");

  commandSpec trailing = bare;
  trailing.Summary = "S.";
  trailing.Description = "Ends in newlines.\n\n";
  EXPECT_EQ(formatCommandHelp(trailing), "orvanta x\nS.\n\nEnds in newlines.");
}

TEST(CommandSpecTest, WriteJSONLeavesOutEmptyMembersInDeclaredOrder) {
  commandSpec spec = makeCommandSpec({"a", "b"}, "");
  spec.Flags = {{"--x", "", ""}, {"--y", "v", "<d> & more"}};
  spec.ToolID = "a.b";
  Result<std::string> text = encodeJSON(spec);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\"name\":\"b\",\"path\":[\"tarvel\",\"a\",\"b\"],\"tool_id\":\"a.b\","
            "\"flags\":[{\"name\":\"--x\"},{\"name\":\"--y\",\"value\":\"v\","
            "\"description\":\"\\u003cd\\u003e \\u0026 more\"}]}");

  // With no words after the root, the path is just "tarvel" and the name is that same word.
  Result<std::string> root = encodeJSON(makeCommandSpec({}, ""));
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, "{\"name\":\"tarvel\",\"path\":[\"tarvel\"]}");
}

// "tarvel" is replaced only when a space or newline follows it, so a trailing, tab-followed or
// hyphenated one stays. Nothing before it is checked ("mytarvel"), and matching is case-sensitive.
// The inserted name is not scanned again, so a name that itself contains "tarvel" is inserted
// once.
TEST(CommandSpecTest, ReplaceCLIName) {
  struct Case {
    std::string text;
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"", "orvanta", ""},
      {"tarvel whoami", "orvanta", "orvanta whoami"},
      {"run tarvel whoami", "orvanta", "run orvanta whoami"},
      {"use `tarvel login` first", "orvanta", "use `orvanta login` first"},
      {"./node_modules/.bin/tarvel doctor", "orvanta", "./node_modules/.bin/orvanta doctor"},
      {"./node_modules/.bin/tarvel\nnext", "orvanta", "./node_modules/.bin/orvanta\nnext"},
      {"./node_modules/.bin/tarvel", "orvanta", "./node_modules/.bin/tarvel"},
      {"tarvel", "orvanta", "tarvel"},
      {"tarvel\tx", "orvanta", "tarvel\tx"},
      {"Tarvel whoami", "orvanta", "Tarvel whoami"},
      {"mytarvel x", "orvanta", "myorvanta x"},
      {"tarvel tarvel tarvel x", "orvanta", "orvanta orvanta orvanta x"},
      {" tarvel  tarvel ", "o", " o  o "},
      {"tarvel a", "x tarvel", "x tarvel a"},
      {"tarvel-site.v1 ok", "orvanta", "tarvel-site.v1 ok"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replaceCLIName(c.text, c.name), c.want) << c.text;
  }
}

// Only Name, the first Path word and the Usage, Description and Examples text are rewritten.
// Summary, ToolID, Category and every flag field keep "tarvel". The rewrite reaches the children
// as well and leaves the input record unchanged.
TEST(CommandSpecTest, CommandSpecWithCLINameRewritesACopy) {
  commandSpec spec = makeCommandSpec({}, "tarvel summary");
  spec.Usage = "tarvel <command>";
  spec.Description = "Run `tarvel login`.";
  spec.ToolID = "tarvel tool";
  spec.Category = "tarvel ";
  spec.Flags = {{"--tarvel", "tarvel ", "tarvel flag"}};
  spec.Examples = {"tarvel x", "./node_modules/.bin/tarvel y"};
  commandSpec child = makeCommandSpec({"tarvel"}, "");
  child.Path.push_back("tarvel");
  spec.Children = {child};

  commandSpec out = commandSpecWithCLIName("orvanta", spec);
  EXPECT_EQ(out.Name, "orvanta");
  EXPECT_EQ(out.Path, (Path{"orvanta"}));
  EXPECT_EQ(out.Usage, "orvanta <command>");
  EXPECT_EQ(out.Description, "Run `orvanta login`.");
  EXPECT_EQ(out.Examples, (Path{"orvanta x", "./node_modules/.bin/orvanta y"}));
  EXPECT_EQ(out.Summary, "tarvel summary");
  EXPECT_EQ(out.ToolID, "tarvel tool");
  EXPECT_EQ(out.Category, "tarvel ");
  EXPECT_EQ(out.Flags[0].Name, "--tarvel");
  EXPECT_EQ(out.Flags[0].Value, "tarvel ");
  EXPECT_EQ(out.Flags[0].Description, "tarvel flag");
  ASSERT_EQ(out.Children.size(), 1u);
  EXPECT_EQ(out.Children[0].Name, "orvanta");
  // Only the leading path word is renamed; later words that happen to be "tarvel" stay.
  EXPECT_EQ(out.Children[0].Path, (Path{"orvanta", "tarvel", "tarvel"}));

  EXPECT_EQ(spec.Name, "tarvel");  // the input is left alone
  EXPECT_EQ(spec.Usage, "tarvel <command>");
  // An empty name, or "tarvel" itself, returns the record unchanged.
  for (const char* name : {"", "tarvel"}) {
    commandSpec same = commandSpecWithCLIName(name, spec);
    EXPECT_EQ(same.Name, "tarvel");
    EXPECT_EQ(same.Examples, spec.Examples);
  }
}

// Each word is trimmed and blank words vanish. "--help", "-h" and "--json" are dropped on their
// own. Any other word that starts with "-" after trimming is dropped together with the next word,
// unless that next word, untrimmed, starts with "-". So "--f" swallows "" and " -g", while "--f"
// before "-g" swallows nothing and "-g" then takes "b". A lone "-" counts as a flag.
TEST(CommandSpecTest, CleanHelpPath) {
  struct Case {
    Path words;
    Path want;
  };
  const Case cases[] = {
      {{}, {}},
      {{"deploy", ".", "--help"}, {"deploy", "."}},
      {{" deploy ", "", "  "}, {"deploy"}},
      {{"--json", "-h", "--help", "x"}, {"x"}},
      {{"a", "--help", "b"}, {"a", "b"}},
      {{"a", " --json ", "b"}, {"a", "b"}},
      {{"deploy", "--name", "x"}, {"deploy"}},
      {{"--wait", "deploy"}, {}},
      {{"deploy", "--wait"}, {"deploy"}},
      {{"a", "--f", "-g", "b"}, {"a"}},
      {{"a", "--f", "", " b"}, {"a", "b"}},
      {{"a", " --name", "b"}, {"a"}},
      {{"a", "--f", " -g", "b"}, {"a", "b"}},
      {{"-"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cleanHelpPath(c.words), c.want) << ::testing::PrintToString(c.words);
  }
}

// Words are cleaned first, then one leading "orvanta" or "tarvel" is dropped. Each remaining word
// must match a child's name exactly, and an extra word fails the lookup. "--wait" swallows
// "whoami", which leaves the root.
TEST(CommandSpecTest, FindCommandSpec) {
  struct Case {
    Path words;
    bool found;
    std::string name;  // when found
  };
  const Case cases[] = {
      {{}, true, "orvanta"},
      {{"orvanta"}, true, "orvanta"},
      {{"tarvel"}, true, "orvanta"},
      {{"orvanta", "whoami"}, true, "whoami"},
      {{"tarvel", "whoami"}, true, "whoami"},
      {{" whoami "}, true, "whoami"},
      {{"whoami", "--name", "x"}, true, "whoami"},
      {{"--wait", "whoami"}, true, "orvanta"},
      {{"whoami", "--wait"}, true, "whoami"},
      {{"--x", "-y", "whoami"}, true, "orvanta"},
      {{"--x", " -y", "whoami"}, true, "whoami"},
      {{"Whoami"}, false, ""},
      {{"who"}, false, ""},
      {{"whoami", "x"}, false, ""},
      {{"orvanta", "orvanta"}, false, ""},
      {{"Orvanta", "whoami"}, false, ""},
      {{"deploy", "."}, false, ""},
  };
  for (const Case& c : cases) {
    // The stale seed shows that a failed lookup resets found to an empty record rather than
    // leaving it as it was.
    commandSpec found = makeCommandSpec({"stale"}, "stale");
    EXPECT_EQ(findCommandSpec(c.words, found), c.found) << ::testing::PrintToString(c.words);
    if (c.found) {
      EXPECT_EQ(found.Name, c.name) << ::testing::PrintToString(c.words);
    } else {
      EXPECT_EQ(found.Name, "");
      EXPECT_TRUE(found.Path.empty());
    }
  }
}

// The error quotes the words as given: not cleaned, joined by spaces, with a tab escaped inside
// the quotes. It is the same for text and JSON, and nothing reaches stdout.
TEST(CommandSpecTest, PrintCommandHelpQuotesTheGivenWords) {
  struct Case {
    Path words;
    std::string want;
  };
  const Case cases[] = {
      {{"services", "show", "x", "--json"}, "unknown help topic \"services show x --json\""},
      {{"Whoami"}, "unknown help topic \"Whoami\""},
      {{" whoami", "x\ty"}, "unknown help topic \" whoami x\\ty\""},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      CapturedConsole console;
      Status status = printCommandHelp(console, frameTree(), c.words, json);
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), c.want);
      EXPECT_EQ(console.stdoutText(), "");
    }
  }
}

}  // namespace
}  // namespace orvanta::cli
