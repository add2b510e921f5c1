// The closed set of category ids that tools and services may carry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::toolprotocol {

// The 12 category ids, in their canonical order.
const std::vector<std::string>& validCategories();

// Exactly one of validCategories (case-sensitive, untrimmed).
bool ValidCategory(std::string_view category);

}  // namespace orvanta::toolprotocol
