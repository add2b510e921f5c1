/*
 * Tests the credits renderers and the money and time formatters they use. The formatters are
 * checked directly against expected strings. Every test runs under a fixed local time zone so that
 * local timestamps come out the same on any machine. Unrecognised replies are expected to give
 * nullopt, and the print functions are checked through a captured console to see which replies are
 * rendered, pretty-printed or passed through.
 */
#include "internal/cli/tools/credits_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <ctime>
#include <optional>
#include <string>

#include "internal/cli/frame/output.h"
#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/scoped_time_zone.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// Local time is "XST", five and a half hours east of UTC, for every test here.
class CreditsOutputTest : public ::testing::Test {
 private:
  // In POSIX TZ syntax the offset is given west of UTC, so "-5:30" means local time is UTC+5:30.
  testing::ScopedTimeZone zone_{"XST-5:30"};
};

TEST_F(CreditsOutputTest, MoneyFormatters) {
  EXPECT_EQ(formatSignedCredits(12.5), "+12.5 credits");
  // Zero gets no sign, and small amounts such as 0.0001 keep all their digits.
  EXPECT_EQ(formatSignedCredits(0), "0 credits");
  EXPECT_EQ(formatSignedCredits(-2.5), "-2.5 credits");
  EXPECT_EQ(formatSignedCredits(0.0001), "+0.0001 credits");

  const std::pair<double, const char*> usd[] = {
      {1.5, "$1.50"},    {0, "$0.00"},          {-0.5, "$-0.50"},
      {2.675, "$2.67"},  {1.005, "$1.00"},      {0.125, "$0.12"},
      {0.375, "$0.38"},  {1e7, "$10000000.00"}, {1234567.891, "$1234567.89"},
      {-0.001, "$-0.00"}};
  for (const auto& [amount, text] : usd) EXPECT_EQ(formatUSD(amount), text) << amount;

  EXPECT_EQ(formatOptionalCredits(std::nullopt, "unlimited"), "unlimited");
  EXPECT_EQ(formatOptionalCredits(0.0, "unlimited"), "0 credits");
  EXPECT_EQ(formatOptionalUSD(std::nullopt), "");
  EXPECT_EQ(formatOptionalUSD(0.0), "$0.00");
}

TEST_F(CreditsOutputTest, UsdIgnoresTheProcessLocale) {
  const char* chosen = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      chosen = name;
      break;
    }
  }
  // Skips when no locale with a decimal comma is installed, since then there is nothing to test.
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  std::string decimalPoint = std::localeconv()->decimal_point;
  std::string usd = formatUSD(1234.5);
  std::string optional = formatOptionalUSD(0.25);
  // The locale is restored before the assertions run, so a failure cannot leave later tests under
  // a comma locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(decimalPoint, ",") << chosen;
  EXPECT_EQ(usd, "$1234.50");
  EXPECT_EQ(optional, "$0.25");
}

TEST_F(CreditsOutputTest, TableTimestamps) {
  const std::pair<const char*, const char*> cases[] = {
      {"2026-03-01T14:05:59.999999999Z", "2026-03-01 19:35"},
      {" 2026-03-01T14:05:00.25-02:30 ", "2026-03-01 22:05"},
      {"2026-12-31T20:00:00Z", "2027-01-01 01:30"},
      {"0999-06-01T00:00:00Z", "0999-06-01 05:30"},
      {"0000-01-01T03:00:00+09:00", "-0001-12-31 23:30"},
      {"", ""},
      {" \t ", ""},
      {"  short  ", "short"},
      {"2026-03-01 14:05", "2026-03-01 14:05"},
      {"2026-03-01T14:05", "2026-03-01T14:05"},
      {"2026-02-30T00:00:00Z", "2026-02-30T00:00"},
      {"yesterday afternoon", "yesterday aftern"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(formatTimestampTable(text), shown) << text;
}

TEST_F(CreditsOutputTest, BalanceText) {
  EXPECT_EQ(formatCreditBalanceResponse(R"({"data":{
      "account_id":"acct_1","api_key_id":"key_1","api_key_prefix":"  tv_abc  ",
      "owner_provider":"github","source":"api_key","usage_credits":12.5,"limit_credits":100,
      "available_credits":87.5,"key_available_credits":3,
      "ledger":{"account_id":"acct_1","available_credits":87.5,"held_credits":2,
                "posted_credits":10.5,"captured_credits":0,"entry_count":4},
      "orvanta_wallet":{"provider":"orvanta","available_credits":1,"purchased_credits":0.5,
                        "earned_credits":0.25}}})"),
            "Credit balance\n"
            "  account: acct_1\n"
            "  api key: tv_abc\n"
            "  source: api_key\n"
            "  available: 87.5 credits\n"
            "  key usage: 12.5 credits\n"
            "  key limit: 100 credits\n"
            "Ledger:\n"
            "  available: 87.5 credits\n"
            "  held: 2 credits\n"
            "  posted: 10.5 credits\n"
            "  captured: 0 credits\n"
            "  entries: 4\n"
            "Orvanta wallet:\n"
            "  available: 1 credits\n"
            "  purchased: 0.5 credits\n"
            "  earned: 0.25 credits");
  // available null shows "unlimited". The ledger stays hidden because its account is empty and its
  // count is 0, and the wallet error hides its amounts.
  EXPECT_EQ(formatCreditBalanceResponse(R"({"data":{"api_key_id":"key_1","available_credits":null,
      "limit_credits":null,"ledger":{"account_id":"","entry_count":0},
      "orvanta_wallet":{"error":"wallet unavailable","available_credits":5}}})"),
            "Credit balance\n"
            "  api key: key_1\n"
            "  available: unlimited\n"
            "  key usage: 0 credits\n"
            "  key limit: unlimited\n"
            "Orvanta wallet:\n"
            "  error: wallet unavailable");
  // entry_count 1 is enough to show the ledger even without a ledger account id.
  EXPECT_EQ(formatCreditBalanceResponse(
                R"({"data":{"account_id":"a","available_credits":0,"orvanta_wallet":null,
                    "ledger":{"entry_count":1}}})"),
            "Credit balance\n"
            "  account: a\n"
            "  available: 0 credits\n"
            "  key usage: 0 credits\n"
            "  key limit: unlimited\n"
            "Ledger:\n"
            "  available: 0 credits\n"
            "  held: 0 credits\n"
            "  posted: 0 credits\n"
            "  captured: 0 credits\n"
            "  entries: 1");
}

TEST_F(CreditsOutputTest, UnrecognisedBalances) {
  // Cases in order: no account or key id, a non-integer count, a string limit, an array wallet,
  // array data, null data, a top-level array, and text that is not JSON.
  for (const char* body : {R"({"data":{"source":"api_key","usage_credits":1}})",
                           R"({"data":{"account_id":"a","ledger":{"entry_count":1.0}}})",
                           R"({"data":{"account_id":"a","limit_credits":"100"}})",
                           R"({"data":{"account_id":"a","orvanta_wallet":[]}})",
                           R"({"data":[{"account_id":"a"}]})", R"({"data":null})", "[]", "oops"}) {
    EXPECT_EQ(formatCreditBalanceResponse(body), std::nullopt) << body;
  }
}

TEST_F(CreditsOutputTest, LedgerTable) {
  EXPECT_EQ(
      formatCreditLedgerResponse(R"({"data":[
        {"id":"e1","type":"usage","amount_credits":-3,"amount_usd":0.03,"provider":"openai",
         "endpoint":"/v1/chat/completions","request_id":"req_1","metadata":{"a":1},
         "created_at":"2026-03-01T14:05:59.5+01:00"},
        {"type":"topup","amount_credits":12.5,"amount_usd":null,"created_at":"yesterday afternoon"}]})"),
      std::string(
          "CREATED          TYPE       CREDITS        USD        PROVIDER         ENDPOINT    "
          "             REQUEST\n"
          "2026-03-01 18:35 usage      -3 credits     $0.03      openai           "
          "/v1/chat/completions     req_1\n"
          "yesterday aftern topup      +12.5 credits                                       "
          "                "));
  EXPECT_EQ(formatCreditLedgerResponse(R"({"data":[]})"), "No credit ledger entries.");
  EXPECT_EQ(formatCreditLedgerResponse(R"({"data":{"id":"e1"}})"), std::nullopt);
  // One mistyped entry fails the whole list.
  EXPECT_EQ(formatCreditLedgerResponse(R"({"data":[{"amount_credits":"3"}]})"), std::nullopt);
}

TEST_F(CreditsOutputTest, TopupText) {
  // The empty paid_at and stripe_session_id produce no lines; the expiry is shown with seconds and
  // the zone name.
  EXPECT_EQ(formatCreditTopupResponse(R"({"data":{"id":"top_1","amount_credits":100,
      "amount_usd":1,"status":"open","stripe_session_id":"cs_x",
      "payment_url":"https://pay.example/cs_x","expires_at":"2026-03-01T14:05:00Z","paid_at":""}})"),
            "Credit topup\n"
            "  topup: top_1\n"
            "  status: open\n"
            "  amount: 100 credits ($1.00)\n"
            "  expires: 2026-03-01 19:35:00 XST\n"
            "  checkout: https://pay.example/cs_x");
  EXPECT_EQ(formatCreditTopupResponse(R"({"data":{"id":"t","error":" declined "}})"),
            "Credit topup\n"
            "  topup: t\n"
            "  amount: 0 credits ($0.00)\n"
            "  error: declined");
  EXPECT_EQ(formatCreditTopupResponse(R"({"data":{"status":"open"}})"), std::nullopt);
}

TEST_F(CreditsOutputTest, PrintFunctions) {
  // With json set, the body is echoed verbatim, odd spacing and trailing newline included,
  // followed by one more newline.
  const std::string odd = "{\"data\" :{\"id\":\"top_1\"}}  \n";
  CapturedConsole console;
  printCreditTopupResponse(console, odd, true);
  printCreditBalanceResponse(console, R"({"data":{"x":1}})", false);
  printCreditLedgerResponse(console, "not json", false);
  printCreditLedgerResponse(console, R"({"data":[]})", false);
  // Unrecognised valid JSON is pretty-printed with two-space indents, while text that is not JSON
  // is printed raw.
  EXPECT_EQ(console.stdoutText(), odd + "\n" +
                                      "{\n  \"data\": {\n    \"x\": 1\n  }\n}\n"
                                      "not json\n"
                                      "No credit ledger entries.\n");
}

}  // namespace
}  // namespace orvanta::cli
