#include "internal/cli/tools/credits_output.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/json_record.h"
#include "internal/support/text.h"
#include "internal/support/timefmt.h"

namespace orvanta::cli {
namespace {

struct cliLedgerBalance {
  std::string account_id;
  double available_credits = 0;
  double held_credits = 0;
  double posted_credits = 0;
  double captured_credits = 0;
  std::int64_t entry_count = 0;

  static constexpr auto jsonFields() {
    using R = cliLedgerBalance;
    return std::tuple{field("account_id", &R::account_id),
                      field("available_credits", &R::available_credits),
                      field("held_credits", &R::held_credits),
                      field("posted_credits", &R::posted_credits),
                      field("captured_credits", &R::captured_credits),
                      field("entry_count", &R::entry_count)};
  }
};

struct cliOrvantaWallet {
  std::string provider;
  double available_credits = 0;
  double purchased_credits = 0;
  double earned_credits = 0;
  std::string error;

  static constexpr auto jsonFields() {
    using R = cliOrvantaWallet;
    return std::tuple{field("provider", &R::provider),
                      field("available_credits", &R::available_credits),
                      field("purchased_credits", &R::purchased_credits),
                      field("earned_credits", &R::earned_credits),
                      field("error", &R::error)};
  }
};

struct cliCreditBalance {
  std::string account_id;
  std::string api_key_id;
  std::string api_key_prefix;
  std::string owner_provider;
  std::string source;
  double usage_credits = 0;
  std::optional<double> limit_credits;
  std::optional<double> available_credits;
  std::optional<double> key_available_credits;
  cliLedgerBalance ledger;
  std::optional<cliOrvantaWallet> orvanta_wallet;

  static constexpr auto jsonFields() {
    using R = cliCreditBalance;
    return std::tuple{field("account_id", &R::account_id),
                      field("api_key_id", &R::api_key_id),
                      field("api_key_prefix", &R::api_key_prefix),
                      field("owner_provider", &R::owner_provider),
                      field("source", &R::source),
                      field("usage_credits", &R::usage_credits),
                      field("limit_credits", &R::limit_credits),
                      field("available_credits", &R::available_credits),
                      field("key_available_credits", &R::key_available_credits),
                      field("ledger", &R::ledger),
                      field("orvanta_wallet", &R::orvanta_wallet)};
  }
};

struct cliCreditLedgerEntry {
  std::string id;
  std::string type;
  double amount_credits = 0;
  std::optional<double> amount_usd;
  std::string provider;
  std::string endpoint;
  std::string request_id;
  Json metadata;
  std::string created_at;

  static constexpr auto jsonFields() {
    using R = cliCreditLedgerEntry;
    return std::tuple{field("id", &R::id),
                      field("type", &R::type),
                      field("amount_credits", &R::amount_credits),
                      field("amount_usd", &R::amount_usd),
                      field("provider", &R::provider),
                      field("endpoint", &R::endpoint),
                      field("request_id", &R::request_id),
                      field("metadata", &R::metadata),
                      field("created_at", &R::created_at)};
  }
};

struct cliCreditTopup {
  std::string id;
  double amount_credits = 0;
  double amount_usd = 0;
  std::string status;
  std::string stripe_session_id;
  std::string payment_url;
  std::string error;
  std::string expires_at;
  std::string paid_at;

  static constexpr auto jsonFields() {
    using R = cliCreditTopup;
    return std::tuple{field("id", &R::id),
                      field("amount_credits", &R::amount_credits),
                      field("amount_usd", &R::amount_usd),
                      field("status", &R::status),
                      field("stripe_session_id", &R::stripe_session_id),
                      field("payment_url", &R::payment_url),
                      field("error", &R::error),
                      field("expires_at", &R::expires_at),
                      field("paid_at", &R::paid_at)};
  }
};

void writeLedgerSection(std::string& text, const cliLedgerBalance& ledger) {
  text += "Ledger:\n";
  writeField(text, "available", formatCredits(ledger.available_credits));
  writeField(text, "held", formatCredits(ledger.held_credits));
  writeField(text, "posted", formatCredits(ledger.posted_credits));
  writeField(text, "captured", formatCredits(ledger.captured_credits));
  writeField(text, "entries", std::to_string(ledger.entry_count));
}

void writeWalletSection(std::string& text, const cliOrvantaWallet& wallet) {
  text += "Orvanta wallet:\n";
  if (!wallet.error.empty()) {
    writeField(text, "error", wallet.error);
    return;
  }
  writeField(text, "available", formatCredits(wallet.available_credits));
  writeField(text, "purchased", formatCredits(wallet.purchased_credits));
  writeField(text, "earned", formatCredits(wallet.earned_credits));
}

// "%-16s %-10s %-14s %-10s %-16s %-24s %s\n"
std::string ledgerLine(std::initializer_list<std::string_view> cells) {
  return tableLine(cells, {16, 10, 14, 10, 16, 24});
}

}  // namespace

std::optional<std::string> formatCreditBalanceResponse(std::string_view body) {
  auto balance = decodeData<cliCreditBalance>(body);
  if (!balance || (balance->account_id.empty() && balance->api_key_id.empty())) {
    return std::nullopt;
  }
  std::string text = "Credit balance\n";
  writeField(text, "account", balance->account_id);
  writeField(text, "api key", firstNonEmpty({balance->api_key_prefix, balance->api_key_id}));
  writeField(text, "source", balance->source);
  writeField(text, "available", formatOptionalCredits(balance->available_credits, "unlimited"));
  writeField(text, "key usage", formatCredits(balance->usage_credits));
  writeField(text, "key limit", formatOptionalCredits(balance->limit_credits, "unlimited"));
  if (!balance->ledger.account_id.empty() || balance->ledger.entry_count > 0) {
    writeLedgerSection(text, balance->ledger);
  }
  if (balance->orvanta_wallet) writeWalletSection(text, *balance->orvanta_wallet);
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatCreditLedgerResponse(std::string_view body) {
  auto data = decodeData<Json>(body);
  std::vector<cliCreditLedgerEntry> entries;
  if (!data || !readJsonList(*data, entries)) return std::nullopt;
  if (entries.empty()) return std::string("No credit ledger entries.");
  std::string text =
      ledgerLine({"CREATED", "TYPE", "CREDITS", "USD", "PROVIDER", "ENDPOINT", "REQUEST"});
  for (const auto& entry : entries) {
    text +=
        ledgerLine({formatTimestampTable(entry.created_at), entry.type,
                    formatSignedCredits(entry.amount_credits), formatOptionalUSD(entry.amount_usd),
                    entry.provider, entry.endpoint, entry.request_id});
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatCreditTopupResponse(std::string_view body) {
  auto topup = decodeData<cliCreditTopup>(body);
  if (!topup || topup->id.empty()) return std::nullopt;
  std::string text = "Credit topup\n";
  writeField(text, "topup", topup->id);
  writeField(text, "status", topup->status);
  writeField(text, "amount",
             formatCredits(topup->amount_credits) + " (" + formatUSD(topup->amount_usd) + ")");
  writeField(text, "expires", formatTimestamp(topup->expires_at));
  writeField(text, "paid", formatTimestamp(topup->paid_at));
  writeField(text, "checkout", topup->payment_url);
  writeField(text, "error", topup->error);
  return trimTrailingNewlines(text);
}

void printCreditBalanceResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatCreditBalanceResponse);
}

void printCreditLedgerResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatCreditLedgerResponse);
}

void printCreditTopupResponse(Console& console, std::string_view body, bool json) {
  printRendered(console, body, json, formatCreditTopupResponse);
}

}  // namespace orvanta::cli
