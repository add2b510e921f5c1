/*
 * Tests the resources command against the fake platform. A table of word lists checks which path
 * is requested and whether the reply is printed as text or raw. A usage test checks that bad words
 * send no request, and a catalog test checks the command record.
 */
#include "internal/cli/tools/resources.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

const char* const listReply = R"({"data":[]})";
const char* const oneReply = R"({"data":{"id":"res_1","type":"worker"}})";

// One run: the words given, the request target expected, and whether raw JSON output is expected.
struct ResourcesCase {
  const char* name;
  Words words;
  const char* target;
  bool raw;
};

// Failure messages name each case by its name alone.
void PrintTo(const ResourcesCase& c, std::ostream* os) { *os << c.name; }

class ResourcesTest : public testing::CommandTest,
                      public ::testing::WithParamInterface<ResourcesCase> {};

TEST_P(ResourcesTest, RequestsAndPrints) {
  const ResourcesCase& c = GetParam();
  // Any target other than the list path means a single-resource `get`, and a wildcard route
  // answers for every id.
  const bool single = std::string(c.target) != "/v1/resources";
  if (single) {
    platform.on("GET", "/v1/resources/*", testing::FakeReply(200, oneReply));
  } else {
    platform.on("GET", "/v1/resources", testing::FakeReply(200, listReply));
  }
  ASSERT_TRUE(resources(ctx, c.words));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, c.target);
  // The expected text output for each reply: the empty list prints "No resources.", and the single
  // record prints its id and type.
  std::string text = single ? "Resource\n  resource: res_1\n  type: worker\n" : "No resources.\n";
  // Raw mode prints the reply unchanged, followed by one newline.
  std::string raw = std::string(single ? oneReply : listReply) + "\n";
  EXPECT_EQ(out(), c.raw ? raw : text);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ResourcesTest,
    ::testing::Values(
        ResourcesCase{"NoWords", {}, "/v1/resources", false},
        ResourcesCase{"List", {"list"}, "/v1/resources", false},
        ResourcesCase{"Json", {"--json"}, "/v1/resources", true},
        ResourcesCase{"ListJson", {"list", "--json"}, "/v1/resources", true},
        ResourcesCase{"Get", {"get", "res_1"}, "/v1/resources/res_1", false},
        ResourcesCase{"GetUnescapedJson", {"get", "r%2F1", "--json"}, "/v1/resources/r%2F1", true},
        ResourcesCase{"GetIdIsNotTheJsonSwitch", {"get", "--json"}, "/v1/resources/--json", false}),
    [](const auto& test) { return std::string(test.param.name); });

class ResourcesUsageTest : public testing::CommandTest {};

TEST_F(ResourcesUsageTest, UsageErrorsSendNothing) {
  // A missing id, an unknown verb and a verb in the wrong case ("List") each give the group's
  // usage text.
  for (const Words& words : {Words{"get"}, Words{"show", "res_1"}, Words{"List"}}) {
    auto status = resources(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(),
              "usage: orvanta resources [list] [--json] | orvanta resources get <resource-id> "
              "[--json]");
  }
  // No case may reach the platform.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST(ResourcesCatalogTest, RecordsOfResources) {
  commandSpec spec = resourcesCommandSpec();
  EXPECT_EQ(spec.Path, (std::vector<std::string>{"tarvel", "resources"}));
  EXPECT_EQ(spec.Summary, "List or inspect provisioned resources.");
  EXPECT_EQ(spec.Usage, "orvanta resources [list|get]");
  EXPECT_EQ(spec.Category, "provisioning");
  // Three verbs are registered, but the --json shortcut has no spec, so only list and get appear
  // as children.
  ASSERT_EQ(spec.Children.size(), 2u);
  EXPECT_EQ(spec.Children[0].Path, (std::vector<std::string>{"tarvel", "resources", "list"}));
  EXPECT_EQ(spec.Children[0].Usage, "orvanta resources list [--json]");
  EXPECT_EQ(spec.Children[1].Summary, "Get one resource.");
  EXPECT_EQ(spec.Children[1].Usage, "orvanta resources get <resource-id> [--json]");
}

}  // namespace
}  // namespace orvanta::cli
