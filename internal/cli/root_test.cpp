#include "internal/cli/root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/testsupport/cli_runner.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::CliOutcome;
using orvanta::testing::CliRunner;
using Path = std::vector<std::string>;

std::string textHelp(const Path& words) {
  commandSpec spec;
  EXPECT_TRUE(findCommandSpec(words, spec));
  return formatCommandHelp(spec) + "\n";
}

std::string jsonHelp(const Path& words) {
  commandSpec spec;
  EXPECT_TRUE(findCommandSpec(words, spec));
  Result<std::string> text = encodeJson(spec, JsonWriter::Style::indented);
  EXPECT_TRUE(text);
  return text ? *text + "\n" : "";
}

void expectSuccess(const CliOutcome& outcome, const std::string& stdoutText) {
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.stdoutText, stdoutText);
  EXPECT_EQ(outcome.stderrText, "");
}

void expectFailure(const CliOutcome& outcome, const std::string& errorLine) {
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.stdoutText, "");
  EXPECT_EQ(outcome.stderrText, errorLine);
}

TEST(RootTest, HelpRequests) {
  struct Case {
    Path words;
    Path topic;
    bool json;
  };
  const Case cases[] = {
      {{}, {}, false},
      {{"help"}, {}, false},
      {{"help", "--json"}, {}, true},
      {{"-h"}, {}, false},
      {{"--help"}, {}, false},
      {{"--json", "--help"}, {}, true},
      {{"help", "whoami"}, {"whoami"}, false},
      {{"help", "doctor", "--json"}, {"doctor"}, true},
      {{"whoami", "--help"}, {"whoami"}, false},
      {{"login", "--platform-url", "http://x", "-h"}, {"login"}, false},
      {{"version", "--help"}, {"version"}, false},
      {{"-v", "-h", "--json"}, {}, true},
      {{"version", "-h", "--json"}, {"version"}, true},
      {{"orvanta", "recipes", "--help"}, {"recipes"}, false},
  };
  CliRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    expectSuccess(runner.run(c.words), c.json ? jsonHelp(c.topic) : textHelp(c.topic));
  }
}

TEST(RootTest, HelpJsonIsTheWholeCatalog) {
  CliRunner runner;
  CliOutcome outcome = runner.run({"help", "--json"});
  ASSERT_EQ(outcome.exitStatus, 0);
  Result<Json> parsed = parseJson(outcome.stdoutText);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["name"], "orvanta");
  EXPECT_EQ((*parsed)["children"].size(), rootCommandSpec().Children.size());
}

TEST(RootTest, VersionWords) {
  CliRunner runner;
  for (const Path& words : {Path{"version"}, Path{"-v"}, Path{"--version"},
                            Path{"version", "extra", "words"}, Path{"-v", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    expectSuccess(runner.run(words), "0.1.34\n");
  }
}

TEST(RootTest, UnknownCommandsAndTopics) {
  struct Case {
    Path words;
    std::string line;
  };
  const Case cases[] = {
      {{"--json"}, "orvanta: unknown command \"--json\"\n"},
      {{"--verbose", "whoami"}, "orvanta: unknown command \"--verbose\"\n"},
      {{"Login"}, "orvanta: unknown command \"Login\"\n"},
      {{" login"}, "orvanta: unknown command \" login\"\n"},
      {{"tools"}, "orvanta: unknown command \"tools\"\n"},
      {{"Version"}, "orvanta: unknown command \"Version\"\n"},
      {{"lo\tgin", "x"}, "orvanta: unknown command \"lo\\tgin\"\n"},
      {{""}, "orvanta: unknown command \"\"\n"},
      {{"deploy", ".", "--help"}, "orvanta: unknown help topic \"deploy . --help\"\n"},
      {{"help", "Deploy"}, "orvanta: unknown help topic \"Deploy\"\n"},
      {{"help", "whoami", "x", "--json"}, "orvanta: unknown help topic \"whoami x --json\"\n"},
  };
  CliRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    expectFailure(runner.run(c.words), c.line);
  }
}

TEST(RootTest, CLINameOfTheErrorLine) {
  struct Case {
    std::optional<std::string> name;
    std::string line;
  };
  const Case cases[] = {
      {"x ", "x : unknown command \"nope\"\n"},
      {"", "orvanta: unknown command \"nope\"\n"},
      {std::nullopt, "orvanta: unknown command \"nope\"\n"},
      {" my-cli", " my-cli: unknown command \"nope\"\n"},
  };
  for (const Case& c : cases) {
    CliRunner runner;
    runner.setEnv("TARVEL_CLI_NAME", c.name);
    expectFailure(runner.run({"nope"}), c.line);
  }
}

TEST(RootTest, CLINameLeavesHelpAlone) {
  CliRunner runner;
  runner.setEnv("TARVEL_CLI_NAME", "x");
  expectSuccess(runner.run({"whoami", "--help"}), textHelp({"whoami"}));
}

TEST(RootTest, DispatchTableHoldsOnlyVocabularyWordsInOrder) {
  const Path vocabulary = {"login",   "whoami",    "doctor",    "recipes",      "quickstart",
                           "tool",    "call",      "show",      "capabilities", "invoke",
                           "files",   "provision", "resources", "cloudflare",   "credits",
                           "search",  "services",  "sites",     "deploy",       "apps",
                           "handoff", "run",       "agents",    "projects",     "db",
                           "auth",    "supabase",  "worker",    "worker-offers"};
  ASSERT_EQ(vocabulary.size(), 29u);
  std::size_t next = 0;
  for (const commandWord& entry : commandWords()) {
    ASSERT_NE(entry.handler, nullptr) << entry.word;
    auto at = std::find(vocabulary.begin() + static_cast<std::ptrdiff_t>(next), vocabulary.end(),
                        std::string(entry.word));
    ASSERT_NE(at, vocabulary.end()) << entry.word << " is not a command word or is out of order";
    next = static_cast<std::size_t>(at - vocabulary.begin()) + 1;
  }
}

}  // namespace
}  // namespace orvanta::cli
