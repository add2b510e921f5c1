#include "internal/cli/tools/credits_output.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "internal/cli/frame/output.h"
#include "internal/cli/frame/render_support.h"
#include "internal/support/json.h"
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
};

struct cliOrvantaWallet {
  std::string provider;
  double available_credits = 0;
  double purchased_credits = 0;
  double earned_credits = 0;
  std::string error;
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
};

bool readJson(const Json& value, cliLedgerBalance& ledger) {
  ObjectReader r(value);
  r.text("account_id", ledger.account_id)
      .number("available_credits", ledger.available_credits)
      .number("held_credits", ledger.held_credits)
      .number("posted_credits", ledger.posted_credits)
      .number("captured_credits", ledger.captured_credits)
      .integer("entry_count", ledger.entry_count);
  return r.ok();
}

bool readJson(const Json& value, cliOrvantaWallet& wallet) {
  ObjectReader r(value);
  r.text("provider", wallet.provider)
      .number("available_credits", wallet.available_credits)
      .number("purchased_credits", wallet.purchased_credits)
      .number("earned_credits", wallet.earned_credits)
      .text("error", wallet.error);
  return r.ok();
}

// The nullable wallet: present only when the member holds an object.
bool readJson(const Json& value, std::optional<cliOrvantaWallet>& wallet) {
  cliOrvantaWallet read;
  if (!readJson(value, read)) return false;
  wallet = std::move(read);
  return true;
}

bool readJson(const Json& value, cliCreditBalance& balance) {
  ObjectReader r(value);
  r.text("account_id", balance.account_id)
      .text("api_key_id", balance.api_key_id)
      .text("api_key_prefix", balance.api_key_prefix)
      .text("owner_provider", balance.owner_provider)
      .text("source", balance.source)
      .number("usage_credits", balance.usage_credits)
      .optionalNumber("limit_credits", balance.limit_credits)
      .optionalNumber("available_credits", balance.available_credits)
      .optionalNumber("key_available_credits", balance.key_available_credits)
      .record("ledger", balance.ledger)
      .record("orvanta_wallet", balance.orvanta_wallet);
  return r.ok();
}

bool readJson(const Json& value, cliCreditLedgerEntry& entry) {
  ObjectReader r(value);
  r.text("id", entry.id)
      .text("type", entry.type)
      .number("amount_credits", entry.amount_credits)
      .optionalNumber("amount_usd", entry.amount_usd)
      .text("provider", entry.provider)
      .text("endpoint", entry.endpoint)
      .text("request_id", entry.request_id)
      .object("metadata", entry.metadata)
      .text("created_at", entry.created_at);
  return r.ok();
}

bool readJson(const Json& value, cliCreditTopup& topup) {
  ObjectReader r(value);
  r.text("id", topup.id)
      .number("amount_credits", topup.amount_credits)
      .number("amount_usd", topup.amount_usd)
      .text("status", topup.status)
      .text("stripe_session_id", topup.stripe_session_id)
      .text("payment_url", topup.payment_url)
      .text("error", topup.error)
      .text("expires_at", topup.expires_at)
      .text("paid_at", topup.paid_at);
  return r.ok();
}

template <class R>
std::optional<R> decodeReplyData(std::string_view body) {
  auto data = replyData(body);
  if (!data) return std::nullopt;
  R record{};
  if (!readJson(*data, record)) return std::nullopt;
  return record;
}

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
  auto balance = decodeReplyData<cliCreditBalance>(body);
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
  auto data = replyData(body);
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
  auto topup = decodeReplyData<cliCreditTopup>(body);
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

void printCreditBalanceResponse(std::string_view body, bool json) {
  printRendered(body, json, json ? std::nullopt : formatCreditBalanceResponse(body));
}

void printCreditLedgerResponse(std::string_view body, bool json) {
  printRendered(body, json, json ? std::nullopt : formatCreditLedgerResponse(body));
}

void printCreditTopupResponse(std::string_view body, bool json) {
  printRendered(body, json, json ? std::nullopt : formatCreditTopupResponse(body));
}

std::string formatSignedCredits(double amount) {
  if (amount > 0) return "+" + formatCredits(amount);
  return formatCredits(amount);
}

std::string formatUSD(double amount) {
  // to_chars never consults the locale, unlike printf's "%.2f".
  char digits[400];
  auto [end, failed] =
      std::to_chars(digits, digits + sizeof digits, amount, std::chars_format::fixed, 2);
  if (failed != std::errc()) return "$" + plainNumber(amount);
  return "$" + std::string(digits, end);
}

std::string formatOptionalCredits(const std::optional<double>& amount, std::string_view fallback) {
  if (!amount) return std::string(fallback);
  return formatCredits(*amount);
}

std::string formatOptionalUSD(const std::optional<double>& amount) {
  if (!amount) return "";
  return formatUSD(*amount);
}

std::string formatTimestampTable(std::string_view text) {
  std::string trimmed = trimSpace(text);
  if (trimmed.empty()) return "";
  auto moment = parseRFC3339(trimmed);
  if (moment) return formatLocalTime(*moment, "%Y-%m-%d %H:%M");
  if (trimmed.size() > 16) trimmed.resize(16);
  return trimmed;
}

}  // namespace orvanta::cli
