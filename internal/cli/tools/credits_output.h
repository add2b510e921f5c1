// Renderers of the credit balance, ledger and top-up replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/support/console.h"

namespace orvanta::cli {

// Each returns the reply's plain-text rendering, or nullopt when its "data" is not the expected
// shape.
std::optional<std::string> formatCreditBalanceResponse(std::string_view body);
std::optional<std::string> formatCreditLedgerResponse(std::string_view body);
std::optional<std::string> formatCreditTopupResponse(std::string_view body);

// Each writes to console; with json, or when formatting fails, the reply itself is shown instead.
void printCreditBalanceResponse(Console& console, std::string_view body, bool json);
void printCreditLedgerResponse(Console& console, std::string_view body, bool json);
void printCreditTopupResponse(Console& console, std::string_view body, bool json);

}  // namespace orvanta::cli
