/*
 * Implements `orvanta credits` with three verbs, each making one platform request through
 * `request` and handing the reply body to a printer from credits_output. The printer renders the
 * reply as text, or passes it on as JSON when --json is given. balance and ledger are GETs; topup
 * POSTs a JSON body built by creditTopupBody. creditsGroup is built once as a static and drives
 * both dispatch and help.
 */
#include "internal/cli/tools/credits.h"

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/command.h"
#include "internal/cli/tools/credits_output.h"
#include "internal/support/json.h"

namespace orvanta::cli {
namespace {

constexpr const char* topupUsage = "orvanta credits topup --credits 100 [--json]";

Status creditsBalance(Context& ctx, Args args) {
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", "/v1/credits/balance"));
  printCreditBalanceResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status creditsLedger(Context& ctx, Args args) {
  std::string path = "/v1/credits/ledger";
  std::string limit = flagValue(args, "--limit");
  // The limit is appended to the query without any check, for example "--limit 50" gives
  // "/v1/credits/ledger?limit=50".
  if (!limit.empty()) path += "?limit=" + limit;
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "GET", path));
  printCreditLedgerResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

Status creditsTopup(Context& ctx, Args args) {
  std::string amountCredits = flagValue(args, "--credits");
  std::string amountUSD = flagValue(args, "--usd");
  // At least one amount is required; if both are given, both are sent and the server decides
  // between them.
  if (amountCredits.empty() && amountUSD.empty()) return Error(std::string("usage: ") + topupUsage);
  ORV_ASSIGN_OR_RETURN(std::string body, creditTopupBody(amountCredits, amountUSD));
  ORV_ASSIGN_OR_RETURN(std::string reply, request(ctx, "POST", "/v1/credits/topups", body));
  printCreditTopupResponse(ctx.console, reply, hasFlag(args, "--json"));
  return okStatus();
}

const commandGroup& creditsGroup() {
  static const commandGroup group{
      groupHeader({"credits"}, "Check balance, ledger, and top up credits.",
                  "orvanta credits <balance|ledger|topup>", "billing"),
      {
          {"balance", creditsBalance,
           [] {
             return makeCommandSpec({"credits", "balance"}, "Show balance.",
                                    "orvanta credits balance [--json]");
           }},
          {"ledger", creditsLedger,
           [] {
             return makeCommandSpec({"credits", "ledger"}, "List ledger entries.",
                                    "orvanta credits ledger [--limit 50] [--json]");
           }},
          {"topup", creditsTopup,
           [] {
             return makeCommandSpec({"credits", "topup"}, "Create a checkout session.", topupUsage);
           }},
      }};
  return group;
}

}  // namespace

Result<std::string> creditTopupBody(const std::string& credits, const std::string& usd) {
  JSONWriter w;
  w.beginObject();
  // The amounts are neither parsed nor checked; each is written from the text as typed, and the
  // Result here never carries an error.
  if (!credits.empty()) w.member("amount_credits", std::string_view(credits));
  if (!usd.empty()) w.member("amount_usd", std::string_view(usd));
  w.endObject();
  return w.finish();
}

Status credits(Context& ctx, Args args) { return dispatchGroup(ctx, creditsGroup(), args); }

commandSpec creditsCommandSpec() { return groupCommandSpec(creditsGroup()); }

}  // namespace orvanta::cli
