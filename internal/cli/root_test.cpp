/*
 * Tests the dispatcher both in process and through the built binary. The helper run executes Run
 * in a fresh test context and also requires an empty error stream and no platform request, so
 * help, version and unknown-word handling are all checked to stay offline. Goldens pin the JSON
 * catalog and the text help of every record. Table-driven cases check three things: that the
 * different ways of asking for help reach the same record, that wrong words and topics fail with
 * exact messages, and that the dispatch table matches a hand-kept list of names, summaries and
 * categories.
 */
#include "internal/cli/root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/cli/agents/supabase.h"
#include "internal/cli/frame/commandspec.h"
#include "internal/cli/services/call.h"
#include "internal/cli/tools/invoke.h"
#include "internal/cli/tools/tool.h"
#include "internal/support/json.h"
#include "internal/support/text.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::CLIOutcome;
using orvanta::testing::CLIRunner;
using orvanta::testing::golden;
using Path = std::vector<std::string>;

// What Run prints for the words, or the error it answers.
struct RunOutcome {
  bool ok;
  std::string out;
  std::string error;
};

// The EXPECTs inside fail the calling test. The error string is empty on success, so callers can
// stream it unconditionally.
RunOutcome run(const Path& words) {
  testing::TestContext test;
  Status status = Run(test.ctx, words);
  EXPECT_EQ(test.err(), "");
  EXPECT_EQ(test.platform.requestCount(), 0u);
  return {status.ok(), test.out(), status.ok() ? "" : status.error().message()};
}

// The golden text help of every record, in catalog order, each after a line
// naming its path.
std::vector<Path> catalogPaths(const commandSpec& spec) {
  // spec.Path starts with the CLI name, which is dropped so that each path is what follows "help".
  // The root gives the empty path and comes first, then the children depth-first.
  std::vector<Path> paths{Path(spec.Path.begin() + 1, spec.Path.end())};
  for (const commandSpec& child : spec.Children) {
    for (Path& path : catalogPaths(child)) paths.push_back(std::move(path));
  }
  return paths;
}

TEST(RootTest, HelpJSONPrintsTheWholeCatalog) {
  const std::string catalog = golden("internal/cli/testdata/help.json");
  // Three spellings must print the whole catalog: the help word, the two flags in either order,
  // and -v before -h, where help wins over version.
  for (const Path& words :
       {Path{"help", "--json"}, Path{"--json", "--help"}, Path{"-v", "-h", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    RunOutcome outcome = run(words);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.out, catalog);
  }
}

TEST(RootTest, TextHelpOfEveryRecord) {
  std::string printed;
  // A shell-like line before each record's help makes the single golden read as a transcript.
  // Adding or reordering any record changes the golden.
  for (const Path& path : catalogPaths(rootCommandSpec())) {
    Path words = {"help"};
    words.insert(words.end(), path.begin(), path.end());
    RunOutcome outcome = run(words);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    printed += "$ orvanta " + joinTexts(words, " ") + "\n" + outcome.out;
  }
  EXPECT_EQ(printed, golden("internal/cli/testdata/help.txt"));
}

TEST(RootTest, EveryWayOfAskingForHelpFindsTheSameRecord) {
  struct Case {
    Path words;
    Path topic;  // the same help as "help" followed by these words
  };
  // A leading "orvanta" or "tarvel" is skipped when the topic is found. An unknown leading flag
  // such as --wait yields the root help. A bare family word such as "credits" must print that
  // family's help even though it goes through the handler rather than the help path.
  const Case cases[] = {
      {{}, {}},
      {{"help"}, {}},
      {{"-h"}, {}},
      {{"--help"}, {}},
      {{"whoami", "--help"}, {"whoami"}},
      {{"login", "--platform-url", "http://x", "-h"}, {"login"}},
      {{"version", "--help"}, {"version"}},
      {{"version", "-h", "--json"}, {"version", "--json"}},
      {{"orvanta", "recipes", "--help"}, {"recipes"}},
      {{"tarvel", "credits", "--help"}, {"credits"}},
      {{"credits", "--name", "x", "--help"}, {"credits"}},
      {{"--wait", "credits", "--help"}, {}},
      {{"credits"}, {"credits"}},
      {{"provision"}, {"provision"}},
      {{"capabilities"}, {"capabilities"}},
      {{"tool"}, {"tool"}},
      {{"files"}, {"files"}},
      {{"cloudflare"}, {"cloudflare"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Path help = {"help"};
    help.insert(help.end(), c.topic.begin(), c.topic.end());
    RunOutcome asked = run(c.words);
    RunOutcome expected = run(help);
    // Only the asked form must succeed. The expected side is compared by output alone, so a
    // failing expected run would leave empty output and still show up as a mismatch.
    ASSERT_TRUE(asked.ok) << asked.error;
    EXPECT_EQ(asked.out, expected.out);
  }
}

TEST(RootTest, VersionWords) {
  // Extra words and --json after the version word are ignored. -v counts as a spelling of version
  // only in first position.
  for (const Path& words : {Path{"version"}, Path{"-v"}, Path{"--version"},
                            Path{"version", "extra", "words"}, Path{"-v", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    RunOutcome outcome = run(words);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.out, "0.1.34\n");
  }
}

TEST(RootTest, UnknownCommandsAndTopics) {
  struct Case {
    Path words;
    std::string error;
  };
  // Matching is exact and case-sensitive, and leading blanks are not trimmed. A flag before the
  // command is itself taken as the command. A tab is shown escaped in the quoted word. A help
  // topic with extra or unknown words fails as a whole and echoes the entire path, --json
  // included.
  const Case cases[] = {
      {{"--json"}, "unknown command \"--json\""},
      {{"--verbose", "whoami"}, "unknown command \"--verbose\""},
      {{"Login"}, "unknown command \"Login\""},
      {{" login"}, "unknown command \" login\""},
      {{"tools"}, "unknown command \"tools\""},
      {{"Version"}, "unknown command \"Version\""},
      {{"lo\tgin", "x"}, "unknown command \"lo\\tgin\""},
      {{""}, "unknown command \"\""},
      {{"deploy", ".", "--help"}, "unknown help topic \"deploy . --help\""},
      {{"help", "Deploy"}, "unknown help topic \"Deploy\""},
      {{"help", "whoami", "x", "--json"}, "unknown help topic \"whoami x --json\""},
      {{"help", "services", "show", "x", "--json"},
       "unknown help topic \"services show x --json\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunOutcome outcome = run(c.words);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, c.error);
    // Failures print nothing to stdout; the message travels only in the status.
    EXPECT_EQ(outcome.out, "");
  }
}

// The order, summaries and categories of the top-level commands.
struct topLevelRow {
  const char* name;
  const char* summary;
  const char* category;
};
// The rows are kept in catalog order. The check below searches forward from the last match, so a
// reordered row or command fails as out of order.
const topLevelRow topLevelRows[] = {
    {"login", "Sign in from the browser and store a local CLI session.", "account"},
    {"whoami", "Show the current Orvanta account for this CLI session.", "account"},
    {"doctor", "Check CLI version, npm package wrapper, and agent bootstrap health.", "account"},
    {"version", "Print the CLI version.", "account"},
    {"run", "Run an app-published command.", "apps"},
    {"search", "Search Orvanta services.", "services"},
    {"show", "Show a service card.", "services"},
    {"call", "Call a service operation.", "tools"},
    {"recipes", "Print copyable golden-path recipes.", "quickstart"},
    {"quickstart", "Alias for recipes.", "quickstart"},
    {"services", "Inspect and publish Orvanta service cards.", "services"},
    {"sites", "Register external websites as Tarvel-native services.", "services"},
    {"deploy",
     "Upload a local app source directory and deploy it through the universal app pipeline.",
     "apps"},
    {"apps", "Publish and call APIs or commands exposed by deployed apps.", "apps"},
    {"projects", "Create and manage Orvanta backend projects.", "projects"},
    {"db", "Query, migrate, and inspect a project database.", "projects"},
    {"auth", "Manage a project auth realm and users.", "projects"},
    {"agents", "Create, upload, invoke, and edit hosted agents.", "agents"},
    {"tool", "Canonical machine-friendly Tarvel Tool Protocol entrypoint.", "tools"},
    {"files", "Upload short-lived files for provider tools.", "tools"},
    {"capabilities", "Compatibility view of executable capabilities.", "tools"},
    {"provision", "Quote, confirm, and monitor cloud provisioning jobs.", "provisioning"},
    {"resources", "List or inspect provisioned resources.", "provisioning"},
    {"handoff", "Create and inspect Handoff Sessions.", "apps"},
    {"worker", "Share local compute as Orvanta worker offers.", "workers"},
    {"worker-offers", "Discover and invoke shared local compute offers.", "workers"},
    {"credits", "Check balance, ledger, and top up credits.", "billing"},
    {"supabase", "Manage Supabase projects through Orvanta.", "providers"},
    {"cloudflare", "Deploy Cloudflare Workers through Orvanta.", "providers"},
    {"invoke", "Invoke a capability by id through the legacy compatibility command.", "tools"},
};

TEST(RootTest, TopLevelCommandsFollowTheCatalogOrder) {
  const commandSpec root = rootCommandSpec();
  const toolResultTables tables = programToolResultTables();
  const std::vector<commandEntry> commands = topLevelCommands(tables);
  ASSERT_EQ(root.Children.size(), commands.size());
  const topLevelRow* next = std::begin(topLevelRows);
  // For example, once "login" matches, next points past it; a later record named "login" would
  // then not be found, and the ASSERT fires.
  for (std::size_t i = 0; i < root.Children.size(); ++i) {
    const commandSpec& child = root.Children[i];
    SCOPED_TRACE(child.Name);
    // The record and the dispatch entry at each index must agree, so help order and dispatch order
    // cannot drift apart.
    EXPECT_EQ(child.Name, commands[i].word);
    const topLevelRow* row = std::find_if(
        next, std::end(topLevelRows), [&](const topLevelRow& r) { return child.Name == r.name; });
    ASSERT_NE(row, std::end(topLevelRows)) << "not a top-level command, or out of order";
    EXPECT_EQ(child.Summary, row->summary);
    EXPECT_EQ(child.Category, row->category);
    // A top-level path is exactly the CLI name followed by the word.
    EXPECT_EQ(child.Path, (Path{"orvanta", child.Name}));
    next = row + 1;
  }
}

// Every word dispatches to a handler and has a record, and the other way round.
void expectEntriesMatchRecords(const commandSpec& spec, const std::vector<commandEntry>& entries) {
  // Only entries with a help producer are listed. An entry without one must still have a handler,
  // but is left out of the comparison.
  std::set<std::string> listed;
  for (const commandEntry& entry : entries) {
    EXPECT_TRUE(static_cast<bool>(entry.handler)) << entry.word;
    if (entry.help != nullptr) listed.insert(std::string(entry.word));
  }
  std::set<std::string> recorded;
  for (const commandSpec& child : spec.Children) {
    // insert's second member is false on a repeat, which catches two records with one name.
    EXPECT_TRUE(recorded.insert(child.Name).second) << "duplicate record " << child.Name;
  }
  EXPECT_EQ(listed, recorded);
}

TEST(RootTest, EveryWordHasAHandlerAndARecord) {
  const toolResultTables tables = programToolResultTables();
  expectEntriesMatchRecords(rootCommandSpec(), topLevelCommands(tables));
}

// A finished tree: paths extend their parent's, no internal command word is
// left in a name, path or text.
void checkRecord(const commandSpec& spec, const Path& parentPath) {
  SCOPED_TRACE(joinTexts(spec.Path, " "));
  // For example, a child named "x" under the path ["orvanta", "db"] must have the path ["orvanta",
  // "db", "x"].
  Path expectedPath = parentPath;
  expectedPath.push_back(spec.Name);
  EXPECT_EQ(spec.Path, expectedPath);
  EXPECT_FALSE(spec.Name.empty());
  for (const std::string& text : {spec.Usage, spec.Description}) {
    // The trailing blank limits the check to the name used as a command word in running text.
    EXPECT_EQ(text.find("tarvel "), std::string::npos) << text;
  }
  for (const std::string& example : spec.Examples) {
    EXPECT_EQ(example.find("tarvel "), std::string::npos) << example;
  }
  for (const commandSpec& child : spec.Children) checkRecord(child, spec.Path);
}

TEST(RootTest, FinishedTreeInvariants) {
  commandSpec root = rootCommandSpec();
  // The rewrite to the CLI name applies to the root as well as to every child.
  EXPECT_EQ(root.Name, "orvanta");
  for (const commandSpec& child : root.Children) checkRecord(child, root.Path);
}

// The families handed the tool-result tables hold no state of their own:
// called directly with the program's tables they print what Run prints,
// before any Run and after one alike.
TEST(RootTest, FamiliesGivenTheTablesPrintWhatRunPrints) {
  using family = Status (*)(Context&, Args, const toolResultTables&);
  const std::string toolID = "supabase.project.api_keys";
  const std::string secret = "eyJhbGciOiJIUzI1NiJ9.anon-secret";
  // The fake tool replies with a key. The last two checks require the output to show it masked,
  // keeping its first six and last four characters, and never the unmasked tail.
  const std::string reply = R"({"data":[{"name":"anon","api_key":")" + secret + R"("}]})";
  struct Case {
    Path words;
    family handler;  // of the first word, given the words after it
  };
  // Each case pairs one family's words with its function, which is called with the words after the
  // first, as Run calls it.
  const Case cases[] = {
      {{"tool", "call", toolID, "--raw"}, tools},
      {{"call", toolID, "--json"}, call},
      {{"invoke", toolID, "--json"}, invoke},
      {{"supabase", "api-keys", "get", "--project-ref", "r", "--json"}, supabase},
  };
  const toolResultTables tables = programToolResultTables();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // Each run gets a fresh context with both fake routes, so runs share only the tables and
    // whatever state lives inside the family functions.
    auto printed = [&](bool throughRun) {
      testing::TestContext test;
      test.platform.on("GET", "/v1/tools/" + toolID,
                       testing::FakeReply(200, R"({"data":{"id":")" + toolID + R"("}})"));
      test.platform.on("POST", "/v1/capabilities/" + toolID + "/invoke",
                       testing::FakeReply(200, reply));
      const Args words(c.words);
      Status status =
          throughRun ? cli::Run(test.ctx, words) : c.handler(test.ctx, words.subspan(1), tables);
      EXPECT_TRUE(status.ok()) << status.error().message();
      return test.out();
    };
    // There are three runs: a direct call before any Run, one through Run, and a direct call again
    // afterwards. Equality across all three shows that Run neither needs nor leaves state that the
    // families depend on.
    const std::string before = printed(false);
    const std::string throughRun = printed(true);
    EXPECT_EQ(before, throughRun);
    EXPECT_EQ(printed(false), throughRun);
    EXPECT_NE(throughRun.find("eyJhbG...cret"), std::string::npos) << throughRun;
    EXPECT_EQ(throughRun.find("anon-secret"), std::string::npos) << throughRun;
  }
}

// What only the binary shows: the exit status and the final error line.
TEST(RootBinaryTest, ExitStatusAndTheErrorLine) {
  // CLIRunner runs the built binary, so the exit status and stderr are the process's own.
  CLIRunner runner;
  CLIOutcome help = runner.run({"whoami", "--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.stderrText, "");
  EXPECT_EQ(help.stdoutText, run({"help", "whoami"}).out);

  // A failed help lookup exits with 1, writes nothing to stdout, and prefixes the error line with
  // the CLI name and a colon.
  CLIOutcome unknown = runner.run({"deploy", ".", "--help"});
  EXPECT_EQ(unknown.exitStatus, 1);
  EXPECT_EQ(unknown.stdoutText, "");
  EXPECT_EQ(unknown.stderrText, "orvanta: unknown help topic \"deploy . --help\"\n");
}

TEST(RootBinaryTest, CLINameOfTheErrorLine) {
  struct Case {
    std::optional<std::string> name;
    std::string line;
  };
  // A non-empty name is used verbatim, blanks included. An empty or unset name falls back to
  // "orvanta".
  const Case cases[] = {
      {"x ", "x : unknown command \"nope\"\n"},
      {"", "orvanta: unknown command \"nope\"\n"},
      {std::nullopt, "orvanta: unknown command \"nope\"\n"},
      {" my-cli", " my-cli: unknown command \"nope\"\n"},
  };
  for (const Case& c : cases) {
    CLIRunner runner;
    // Each case gets its own runner, so the variable set here does not carry over to the next
    // case.
    runner.setEnv("TARVEL_CLI_NAME", c.name);
    CLIOutcome outcome = runner.run({"nope"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.stderrText, c.line);
    // The name changes nothing else: help still writes "orvanta".
    EXPECT_EQ(runner.run({"whoami", "--help"}).stdoutText, run({"help", "whoami"}).out);
  }
}

}  // namespace
}  // namespace orvanta::cli
