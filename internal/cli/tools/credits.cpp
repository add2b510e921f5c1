#include "internal/cli/tools/credits.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/tools/credits_output.h"
#include "internal/support/json.h"

namespace orvanta::cli {
namespace {

constexpr const char* topupUsage = "usage: orvanta credits topup --credits 100 [--json]";
constexpr const char* creditsUsage = "usage: orvanta credits <balance|ledger|topup>";

Status creditsBalance(const Words& flags) {
  auto reply = request("GET", "/v1/credits/balance");
  if (!reply) return reply.error();
  printCreditBalanceResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status creditsLedger(const Words& flags) {
  std::string path = "/v1/credits/ledger";
  std::string limit = flagValue(flags, "--limit");
  if (!limit.empty()) path += "?limit=" + limit;
  auto reply = request("GET", path);
  if (!reply) return reply.error();
  printCreditLedgerResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

Status creditsTopup(const Words& flags) {
  std::string amountCredits = flagValue(flags, "--credits");
  std::string amountUSD = flagValue(flags, "--usd");
  if (amountCredits.empty() && amountUSD.empty()) return Error(topupUsage);
  auto body = creditTopupBody(amountCredits, amountUSD);
  if (!body) return body.error();
  auto reply = request("POST", "/v1/credits/topups", *body);
  if (!reply) return reply.error();
  printCreditTopupResponse(*reply, hasFlag(flags, "--json"));
  return okStatus();
}

}  // namespace

Result<std::string> creditTopupBody(const std::string& credits, const std::string& usd) {
  JsonWriter w;
  w.beginObject();
  if (!credits.empty()) w.member("amount_credits", std::string_view(credits));
  if (!usd.empty()) w.member("amount_usd", std::string_view(usd));
  w.endObject();
  return w.finish();
}

Status credits(const Words& words) {
  if (words.empty()) return printCommandHelp({"credits"}, false);
  Words flags(words.begin() + 1, words.end());
  if (words[0] == "balance") return creditsBalance(flags);
  if (words[0] == "ledger") return creditsLedger(flags);
  if (words[0] == "topup") return creditsTopup(flags);
  return Error(creditsUsage);
}

commandSpec creditsCommandSpec() {
  commandSpec spec = makeCommandSpec({"credits"}, "Check balance, ledger, and top up credits.");
  spec.Usage = "orvanta credits <balance|ledger|topup>";
  spec.Category = "billing";
  commandSpec balance = makeCommandSpec({"credits", "balance"}, "Show balance.");
  balance.Usage = "orvanta credits balance [--json]";
  commandSpec ledger = makeCommandSpec({"credits", "ledger"}, "List ledger entries.");
  ledger.Usage = "orvanta credits ledger [--limit 50] [--json]";
  commandSpec topup = makeCommandSpec({"credits", "topup"}, "Create a checkout session.");
  topup.Usage = "orvanta credits topup --credits 100 [--json]";
  spec.Children = {std::move(balance), std::move(ledger), std::move(topup)};
  return spec;
}

}  // namespace orvanta::cli
