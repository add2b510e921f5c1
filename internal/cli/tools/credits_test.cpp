/*
 * Tests the credits command against the fake platform that CommandTest provides, checking the
 * exact requests sent and the text printed. A parameterized suite checks the JSON body of each
 * topup flag mix. Table-driven tests cover usage errors, ledger query strings, balance output in
 * both modes and a failed request. A last test checks the command catalog record returned by
 * creditsCommandSpec.
 */
#include "internal/cli/tools/credits.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

// Every test here relies on CommandTest for ctx, the fake platform and out(). Each test starts
// from a fresh fixture, so routes and recorded requests do not carry over between tests.
class CreditsTest : public testing::CommandTest {};

// One topup row: name becomes the test suffix, words are passed to credits, and body must match
// the sent request body byte for byte.
struct TopupCase {
  const char* name;
  Words words;
  const char* body;
};

// gtest calls this to print a parameter, so a failing instance shows the case name instead of raw
// struct bytes.
void PrintTo(const TopupCase& c, std::ostream* os) { *os << c.name; }

class CreditsTopupTest : public CreditsTest, public ::testing::WithParamInterface<TopupCase> {};

// The fake reply carries only an id, so the printed amount falls back to "0 credits ($0.00)" for
// every case. A POST must also carry an idempotency key.
TEST_P(CreditsTopupTest, SendsTheAmountsAsTyped) {
  const TopupCase& c = GetParam();
  platform.on("POST", "/v1/credits/topups", testing::FakeReply(200, R"({"data":{"id":"top_1"}})"));
  ASSERT_TRUE(credits(ctx, c.words));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/v1/credits/topups");
  EXPECT_EQ(requests[0].body, c.body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_TRUE(requests[0].hasHeader("idempotency-key"));
  EXPECT_EQ(out(), "Credit topup\n  topup: top_1\n  amount: 0 credits ($0.00)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, CreditsTopupTest,
    ::testing::Values(
        TopupCase{"UsdOnly", {"topup", "--usd", "5"}, R"({"amount_usd":"5"})"},
        TopupCase{"CreditsOnly", {"topup", "--credits=100"}, R"({"amount_credits":"100"})"},
        TopupCase{"BothInKeyOrder",
                  {"topup", "--usd", " 1.5", "--credits", "abc<&"},
                  R"({"amount_credits":"abc\u003c\u0026","amount_usd":" 1.5"})"},
        TopupCase{
            "EmptyCreditsWithUsd", {"topup", "--credits=", "--usd", "2"}, R"({"amount_usd":"2"})"}),
    [](const auto& test) { return std::string(test.param.name); });

// Covers topup with no amount, a bare --credits, both flags empty, a miscased subcommand and a
// flag placed before the subcommand. In every case the call fails before anything is sent or
// printed.
TEST_F(CreditsTest, UsageErrorsSendNothing) {
  const std::pair<Words, const char*> cases[] = {
      {{"topup"}, "usage: orvanta credits topup --credits 100 [--json]"},
      {{"topup", "--credits"}, "usage: orvanta credits topup --credits 100 [--json]"},
      {{"topup", "--credits=", "--usd="}, "usage: orvanta credits topup --credits 100 [--json]"},
      {{"Balance"}, "usage: orvanta credits <balance|ledger|topup>"},
      {{"--json", "balance"}, "usage: orvanta credits <balance|ledger|topup>"},
  };
  for (const auto& [words, error] : cases) {
    auto status = credits(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// The trailing * lets one route match every query string. --limit is passed through unchecked (-5
// is sent), while a missing or empty value leaves out the query.
TEST_F(CreditsTest, LedgerPaths) {
  platform.on("GET", "/v1/credits/ledger*", testing::FakeReply(200, R"({"data":[]})"));
  const std::pair<Words, const char*> cases[] = {
      {{"ledger"}, "/v1/credits/ledger"},
      {{"ledger", "--limit", "20"}, "/v1/credits/ledger?limit=20"},
      {{"ledger", "--limit=-5"}, "/v1/credits/ledger?limit=-5"},
      {{"ledger", "--limit"}, "/v1/credits/ledger"},
      {{"ledger", "--limit="}, "/v1/credits/ledger"},
  };
  for (const auto& [words, target] : cases) {
    // Clearing before each case lets the size check see only this call's request.
    platform.clearRequests();
    ASSERT_TRUE(credits(ctx, words));
    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, target);
    EXPECT_EQ(requests[0].body, "");
  }
}

// With --json the reply body is printed unchanged, including whitespace and unknown members,
// followed by a newline. The second call prints the text view, where absent limits show as
// "unlimited" and absent usage as "0 credits". A GET carries no idempotency key.
TEST_F(CreditsTest, BalanceJSONIsTheReplyByteForByte) {
  const std::string body = "{ \"data\":{\"account_id\":\"a\"},\n \"extra\":[1 ,2] }";
  platform.on("GET", "/v1/credits/balance", testing::FakeReply(200, body));
  ASSERT_TRUE(credits(ctx, Words{"balance", "--json"}));
  ASSERT_TRUE(credits(ctx, Words{"balance"}));
  EXPECT_EQ(out(), body + "\n" +
                       "Credit balance\n  account: a\n  available: unlimited\n"
                       "  key usage: 0 credits\n  key limit: unlimited\n");
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].hasHeader("idempotency-key"));
  EXPECT_EQ(requests[0].header("authorization"), "Bearer test-key");
}

// The error message trims surrounding spaces from the reply body and names the HTTP status.
// Nothing is printed.
TEST_F(CreditsTest, RequestErrorPrintsNothing) {
  platform.on("GET", "/v1/credits/balance", testing::FakeReply(402, "  payment required  "));
  auto status = credits(ctx, Words{"balance"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "request failed with status 402: payment required");
  EXPECT_EQ(out(), "");
}

// Checks the catalog record field by field, including the three children in order. Each child has
// a three-element path and no category of its own.
TEST(CreditsCatalogTest, RecordsOfCredits) {
  commandSpec spec = creditsCommandSpec();
  EXPECT_EQ(spec.Path, (std::vector<std::string>{"tarvel", "credits"}));
  EXPECT_EQ(spec.Summary, "Check balance, ledger, and top up credits.");
  EXPECT_EQ(spec.Usage, "orvanta credits <balance|ledger|topup>");
  EXPECT_EQ(spec.Category, "billing");
  ASSERT_EQ(spec.Children.size(), 3u);
  const char* const usages[] = {"orvanta credits balance [--json]",
                                "orvanta credits ledger [--limit 50] [--json]",
                                "orvanta credits topup --credits 100 [--json]"};
  const char* const summaries[] = {"Show balance.", "List ledger entries.",
                                   "Create a checkout session."};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(spec.Children[i].Usage, usages[i]);
    EXPECT_EQ(spec.Children[i].Summary, summaries[i]);
    EXPECT_EQ(spec.Children[i].Path.size(), 3u);
    EXPECT_TRUE(spec.Children[i].Category.empty());
  }
}

}  // namespace
}  // namespace orvanta::cli
