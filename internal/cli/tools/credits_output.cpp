/*
 * Renders the credits replies (balance, ledger, top-up) as plain text. Each reply's "data" member
 * is decoded into a record whose jsonFields tuple maps JSON keys to members. A missing key leaves
 * the member at its default, while a type mismatch makes decoding fail. Each format function
 * returns nullopt when the reply is not the expected shape. The print functions pass the body, the
 * --json choice and the matching formatter to printRendered, which in the tests shows the reply
 * itself whenever the formatter returns nullopt.
 */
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
  std::string AccountID;
  // A missing key leaves each amount at 0. As the tests show, entry_count must be a JSON integer:
  // 1.0 makes the whole balance unrecognised.
  double AvailableCredits = 0;
  double HeldCredits = 0;
  double PostedCredits = 0;
  double CapturedCredits = 0;
  std::int64_t EntryCount = 0;

  static constexpr auto jsonFields() {
    using R = cliLedgerBalance;
    return std::tuple{field("account_id", &R::AccountID),
                      field("available_credits", &R::AvailableCredits),
                      field("held_credits", &R::HeldCredits),
                      field("posted_credits", &R::PostedCredits),
                      field("captured_credits", &R::CapturedCredits),
                      field("entry_count", &R::EntryCount)};
  }
};

struct cliOrvantaWallet {
  std::string Provider;
  double AvailableCredits = 0;
  double PurchasedCredits = 0;
  double EarnedCredits = 0;
  // When this is non-empty, writeWalletSection shows only the error and hides the amounts.
  std::string Error;

  static constexpr auto jsonFields() {
    using R = cliOrvantaWallet;
    return std::tuple{field("provider", &R::Provider),
                      field("available_credits", &R::AvailableCredits),
                      field("purchased_credits", &R::PurchasedCredits),
                      field("earned_credits", &R::EarnedCredits), field("error", &R::Error)};
  }
};

struct cliCreditBalance {
  std::string AccountID;
  std::string APIKeyID;
  std::string APIKeyPrefix;
  std::string OwnerProvider;
  std::string Source;
  double UsageCredits = 0;
  // These optionals stay empty for JSON null or an absent key, which the text shows as
  // "unlimited".
  std::optional<double> LimitCredits;
  std::optional<double> AvailableCredits;
  std::optional<double> KeyAvailableCredits;
  cliLedgerBalance Ledger;
  // null leaves this empty and hides the wallet section, while a non-object such as [] fails the
  // whole decode.
  std::optional<cliOrvantaWallet> OrvantaWallet;

  static constexpr auto jsonFields() {
    using R = cliCreditBalance;
    return std::tuple{field("account_id", &R::AccountID),
                      field("api_key_id", &R::APIKeyID),
                      field("api_key_prefix", &R::APIKeyPrefix),
                      field("owner_provider", &R::OwnerProvider),
                      field("source", &R::Source),
                      field("usage_credits", &R::UsageCredits),
                      field("limit_credits", &R::LimitCredits),
                      field("available_credits", &R::AvailableCredits),
                      field("key_available_credits", &R::KeyAvailableCredits),
                      field("ledger", &R::Ledger),
                      field("orvanta_wallet", &R::OrvantaWallet)};
  }
};

struct cliCreditLedgerEntry {
  std::string ID;
  std::string Type;
  double AmountCredits = 0;
  std::optional<double> AmountUsd;
  std::string Provider;
  std::string Endpoint;
  std::string RequestID;
  // Kept as raw JSON, so any metadata shape decodes; it is not shown in the table.
  JSON Metadata;
  std::string CreatedAt;

  static constexpr auto jsonFields() {
    using R = cliCreditLedgerEntry;
    return std::tuple{field("id", &R::ID),
                      field("type", &R::Type),
                      field("amount_credits", &R::AmountCredits),
                      field("amount_usd", &R::AmountUsd),
                      field("provider", &R::Provider),
                      field("endpoint", &R::Endpoint),
                      field("request_id", &R::RequestID),
                      field("metadata", &R::Metadata),
                      field("created_at", &R::CreatedAt)};
  }
};

struct cliCreditTopup {
  std::string ID;
  double AmountCredits = 0;
  double AmountUsd = 0;
  std::string Status;
  std::string StripeSessionID;
  std::string PaymentURL;
  std::string Error;
  std::string ExpiresAt;
  std::string PaidAt;

  static constexpr auto jsonFields() {
    using R = cliCreditTopup;
    return std::tuple{field("id", &R::ID),
                      field("amount_credits", &R::AmountCredits),
                      field("amount_usd", &R::AmountUsd),
                      field("status", &R::Status),
                      field("stripe_session_id", &R::StripeSessionID),
                      field("payment_url", &R::PaymentURL),
                      field("error", &R::Error),
                      field("expires_at", &R::ExpiresAt),
                      field("paid_at", &R::PaidAt)};
  }
};

void writeLedgerSection(std::string& text, const cliLedgerBalance& ledger) {
  text += "Ledger:\n";
  // writeField writes indented "name: value" lines; judging by the tests' expected text, it leaves
  // out a blank value and trims the value.
  writeField(text, "available", formatCredits(ledger.AvailableCredits));
  writeField(text, "held", formatCredits(ledger.HeldCredits));
  writeField(text, "posted", formatCredits(ledger.PostedCredits));
  writeField(text, "captured", formatCredits(ledger.CapturedCredits));
  writeField(text, "entries", std::to_string(ledger.EntryCount));
}

void writeWalletSection(std::string& text, const cliOrvantaWallet& wallet) {
  text += "Orvanta wallet:\n";
  if (!wallet.Error.empty()) {
    writeField(text, "error", wallet.Error);
    return;
  }
  writeField(text, "available", formatCredits(wallet.AvailableCredits));
  writeField(text, "purchased", formatCredits(wallet.PurchasedCredits));
  writeField(text, "earned", formatCredits(wallet.EarnedCredits));
}

// "%-16s %-10s %-14s %-10s %-16s %-24s %s\n"
std::string ledgerLine(std::initializer_list<std::string_view> cells) {
  // Six padded widths for seven cells: the REQUEST column is not padded.
  return tableLine(cells, {16, 10, 14, 10, 16, 24});
}

}  // namespace

std::optional<std::string> formatCreditBalanceResponse(std::string_view body) {
  auto balance = decodeData<cliCreditBalance>(body);
  // A reply with neither an account nor an API key id is not treated as a balance, so
  // printRendered falls back to the raw reply.
  if (!balance || (balance->AccountID.empty() && balance->APIKeyID.empty())) {
    return std::nullopt;
  }
  std::string text = "Credit balance\n";
  writeField(text, "account", balance->AccountID);
  // The key prefix is preferred over the id when present.
  writeField(text, "api key", firstNonEmpty({balance->APIKeyPrefix, balance->APIKeyID}));
  writeField(text, "source", balance->Source);
  writeField(text, "available", formatOptionalCredits(balance->AvailableCredits, "unlimited"));
  writeField(text, "key usage", formatCredits(balance->UsageCredits));
  writeField(text, "key limit", formatOptionalCredits(balance->LimitCredits, "unlimited"));
  // The ledger section appears only when the ledger has an account or at least one entry, so an
  // empty ledger object is hidden.
  if (!balance->Ledger.AccountID.empty() || balance->Ledger.EntryCount > 0) {
    writeLedgerSection(text, balance->Ledger);
  }
  if (balance->OrvantaWallet) writeWalletSection(text, *balance->OrvantaWallet);
  // Each writeField line ends in "\n"; trimming drops the final one, so printing can add its own.
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatCreditLedgerResponse(std::string_view body) {
  // The data member is decoded as generic JSON first, so an object or a mistyped entry fails in
  // readJSONList instead.
  auto data = decodeData<JSON>(body);
  std::vector<cliCreditLedgerEntry> entries;
  if (!data || !readJSONList(*data, entries)) return std::nullopt;
  // An empty list is a valid reply and gets a message rather than a bare header.
  if (entries.empty()) return std::string("No credit ledger entries.");
  std::string text =
      ledgerLine({"CREATED", "TYPE", "CREDITS", "USD", "PROVIDER", "ENDPOINT", "REQUEST"});
  for (const auto& entry : entries) {
    text +=
        ledgerLine({formatTimestampTable(entry.CreatedAt), entry.Type,
                    formatSignedCredits(entry.AmountCredits), formatOptionalUSD(entry.AmountUsd),
                    entry.Provider, entry.Endpoint, entry.RequestID});
  }
  return trimTrailingNewlines(text);
}

std::optional<std::string> formatCreditTopupResponse(std::string_view body) {
  auto topup = decodeData<cliCreditTopup>(body);
  // A reply without an id is not treated as a top-up.
  if (!topup || topup->ID.empty()) return std::nullopt;
  std::string text = "Credit topup\n";
  writeField(text, "topup", topup->ID);
  writeField(text, "status", topup->Status);
  writeField(text, "amount",
             formatCredits(topup->AmountCredits) + " (" + formatUSD(topup->AmountUsd) + ")");
  writeField(text, "expires", formatTimestamp(topup->ExpiresAt));
  writeField(text, "paid", formatTimestamp(topup->PaidAt));
  writeField(text, "checkout", topup->PaymentURL);
  writeField(text, "error", topup->Error);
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
