#include "internal/support/build_settings.h"
#include "internal/cli/frame/recipes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/support/console.h"
#include "internal/support/text.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::CliRunner;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string printed(const Words& words) {
  testing::TestContext test;
  EXPECT_TRUE(recipes(test.ctx, words).ok());
  EXPECT_EQ(test.err(), "");
  return test.out();
}

TEST(Recipes, TextForm) {
  std::string text = printed({});
  EXPECT_THAT(text, StartsWith("Orvanta recipes\nUse these when an agent has little context. For "
                               "fresh projects, install `orvanta@latest` locally and prefer "
                               "`./node_modules/.bin/orvanta` over a global binary.\n\n"
                               "agent-bootstrap \xE2\x80\x94 Bootstrap a no-context agent safely\n"
                               "  Start every fresh agent or clean terminal here."));
  EXPECT_THAT(text, HasSubstr("\n  1. Install latest Orvanta locally\n"
                              "     npm install orvanta@latest --prefer-online\n"
                              "  2. Verify this binary is current\n"
                              "     ./node_modules/.bin/orvanta doctor --require-latest\n"
                              "     If this fails, update the package before deploying or running "
                              "paid tools.\n  3. Use local recipes"));
  // The last line is the command of the last step, followed by one newline.
  EXPECT_THAT(text, ::testing::EndsWith(
                        "\n  4. Invoke an offer\n     orvanta worker-offers invoke offer_123 "
                        "--input '{\"messages\":[{\"role\":\"user\",\"content\":\"hello\"}]}' "
                        "--json\n"));
  EXPECT_EQ(text, formatRecipes(defaultRecipes()) + "\n");
}

TEST(Recipes, URLsComeFromTheBuildSettings) {
  std::string text = printed({});
  const std::string site = build::exampleSiteURL;
  EXPECT_THAT(text,
              HasSubstr("     orvanta sites init . --url " + site + " --name \"Example Site\"\n"));
  EXPECT_THAT(text, HasSubstr("     orvanta sites publish " + site +
                              " --visibility tarvel_users --json\n"));
  EXPECT_THAT(text, HasSubstr(std::string("--model local/model --endpoint ") +
                              std::string(build::localModelURL) + " --credits-per-second 0.05\n"));
  if (site == "https://example.com") {
    EXPECT_THAT(text, HasSubstr("     orvanta call site.example.com --input "
                                "'{\"message\":\"hello\"}' --json\n"));
  }
}

TEST(Recipes, JSONForm) {
  std::string text = printed({"--json"});
  ASSERT_EQ(text.back(), '\n');
  EXPECT_THAT(text, StartsWith("{\n  \"success\": true,\n  \"data\": [\n    {\n      \"id\": "
                               "\"agent-bootstrap\",\n"));
  auto parsed = parseJson(text);
  ASSERT_TRUE(parsed.ok());
  const Json& data = (*parsed)["data"];
  ASSERT_EQ(data.size(), 8u);
  std::vector<std::string> ids;
  for (const auto& r : data) ids.push_back(r["id"].get<std::string>());
  EXPECT_THAT(ids, ElementsAre("agent-bootstrap", "discover", "full-stack-app", "app-api-command",
                               "tarvel-site-protocol", "browser-bridge", "hosted-agent",
                               "local-worker-offer"));
  const Json& steps = data[0]["steps"];
  EXPECT_FALSE(steps[0].contains("notes"));
  EXPECT_EQ(steps[1]["notes"],
            "If this fails, update the package before deploying or running paid tools.");
  std::vector<std::string> keys;
  for (auto it = data[0].begin(); it != data[0].end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, ElementsAre("id", "title", "description", "steps"));
  // "'" and '"' stay as they are; "<", ">" and "&" would be escaped.
  EXPECT_THAT(text, HasSubstr(R"(--input '{\"topic\":\"shipping\"}' --json)"));
}

TEST(Recipes, ExtraWordsChangeNothing) {
  EXPECT_EQ(printed({"--limit", "3", "extra", "--json=false"}), printed({}));
  EXPECT_EQ(printed({"--scope", "x", "--json"}), printed({"--json"}));
}

TEST(Recipes, DefaultRecipesAreFreshEachCall) {
  auto first = defaultRecipes();
  first[0].Steps.clear();
  EXPECT_EQ(defaultRecipes()[0].Steps.size(), 5u);
}

TEST(Recipes, QuickstartPrintsTheSameAsRecipes) {
  CliRunner runner;
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
    std::vector<std::string> a = {"recipes"}, b = {"quickstart"};
    a.insert(a.end(), flags.begin(), flags.end());
    b.insert(b.end(), flags.begin(), flags.end());
    auto viaRecipes = runner.run(a);
    auto viaQuickstart = runner.run(b);
    EXPECT_EQ(viaRecipes.exitStatus, 0);
    EXPECT_EQ(viaQuickstart.exitStatus, 0);
    EXPECT_EQ(viaRecipes.stdoutText, printed(flags));
    EXPECT_EQ(viaQuickstart.stdoutText, viaRecipes.stdoutText);
  }
}

}  // namespace
}  // namespace orvanta::cli
