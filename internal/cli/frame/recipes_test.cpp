/*
 * Checks the recipes command against golden text and JSON files, checks that stray flags and words
 * leave its output unchanged, and checks that the quickstart word prints the same bytes through
 * the built binary. The helper printed runs the handler in a test context and also requires an
 * empty error stream and no platform request. So every test here also proves the command stays
 * offline.
 */
#include "internal/cli/frame/recipes.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/support/build_settings.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::golden;

// Each call gets a fresh context. The EXPECTs inside fail the calling test rather than changing
// the return, so callers only compare the output.
std::string printed(const Words& words) {
  testing::TestContext test;
  EXPECT_TRUE(recipes(test.ctx, words).ok());
  EXPECT_EQ(test.err(), "");
  EXPECT_EQ(test.platform.requestCount(), 0u);
  return test.out();
}

// The goldens hold the example website and local endpoint of the default
// build settings.
bool defaultURLs() {
  // Converting to std::string compares contents whatever type the build settings have. A build
  // with other URLs would make the goldens stale, so the two golden tests skip instead of failing.
  return std::string(build::exampleSiteURL) == "https://example.com" &&
         std::string(build::localModelURL) == "http://127.0.0.1:11434/v1/chat/completions";
}

TEST(Recipes, TextForm) {
  if (!defaultURLs()) GTEST_SKIP() << "built with other example URLs";
  EXPECT_EQ(printed({}), golden("internal/cli/frame/testdata/recipes.txt"));
}

TEST(Recipes, JSONForm) {
  if (!defaultURLs()) GTEST_SKIP() << "built with other example URLs";
  EXPECT_EQ(printed({"--json"}), golden("internal/cli/frame/testdata/recipes.json"));
}

TEST(Recipes, ExtraWordsChangeNothing) {
  // Only a bare --json changes the form: here --json=true leaves the text form, and --limit with
  // its value is ignored.
  EXPECT_EQ(printed({"--name", "x", "y", "--json=true"}), printed({}));
  EXPECT_EQ(printed({"--limit", "5", "--json"}), printed({"--json"}));
}

TEST(Recipes, QuickstartPrintsTheSameAsRecipes) {
  testing::CLIRunner runner;
  // Each flag set goes through both words in the built binary, which also covers the table entry
  // that maps quickstart to the recipes handler.
  for (const Words& flags : {Words{}, Words{"--json"}}) {
    Words recipesWords{"recipes"}, quickstartWords{"quickstart"};
    recipesWords.insert(recipesWords.end(), flags.begin(), flags.end());
    quickstartWords.insert(quickstartWords.end(), flags.begin(), flags.end());
    auto viaRecipes = runner.run(recipesWords);
    auto viaQuickstart = runner.run(quickstartWords);
    EXPECT_EQ(viaRecipes.exitStatus, 0);
    EXPECT_EQ(viaQuickstart.stdoutText, viaRecipes.stdoutText);
    // This ties the binary's stdout to the in-process output, so the goldens checked above also
    // hold for the binary.
    EXPECT_EQ(viaRecipes.stdoutText, printed(flags));
  }
}

}  // namespace
}  // namespace orvanta::cli
