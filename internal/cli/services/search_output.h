// Renderers of catalog search replies and service cards.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/support/console.h"

namespace orvanta::cli {

// The hits as a table, each with its description, matched operations and
// a ready-to-copy show line; "No services found." for none.
std::optional<std::string> formatServiceSearchResponse(std::string_view body);
// The card's fields, operations and up to three command hints; a card
// without id is not recognised.
std::optional<std::string> formatServiceDetailResponse(std::string_view body);

void printServiceSearchResponse(Console& console, std::string_view body, bool json);
void printServiceDetailResponse(Console& console, std::string_view body, bool json);

// The nearest tenth in fixed notation (0.87 is "0.9", 12 is "12.0"); an
// exact half goes to the even digit.
std::string formatScore(double score);

}  // namespace orvanta::cli
