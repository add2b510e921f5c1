// Renderers of the credit balance, ledger and top-up replies, and the money
// and table-time formatters shared with other tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanta::cli {

std::optional<std::string> formatCreditBalanceResponse(std::string_view body);
std::optional<std::string> formatCreditLedgerResponse(std::string_view body);
std::optional<std::string> formatCreditTopupResponse(std::string_view body);

void printCreditBalanceResponse(std::string_view body, bool json);
void printCreditLedgerResponse(std::string_view body, bool json);
void printCreditTopupResponse(std::string_view body, bool json);

// "+12.5 credits" for a positive amount, formatCredits otherwise.
std::string formatSignedCredits(double amount);
// "$1.50": two decimals, rounded, a negative sign after the dollar sign;
// independent of the process locale.
std::string formatUSD(double amount);
std::string formatOptionalCredits(const std::optional<double>& amount, std::string_view fallback);
std::string formatOptionalUSD(const std::optional<double>& amount);

// "2026-03-01 14:05" in local time; an unparsable text trimmed and cut to 16 bytes.
std::string formatTimestampTable(std::string_view text);

}  // namespace orvanta::cli
