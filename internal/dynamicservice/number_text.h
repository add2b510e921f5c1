// Decimal number texts as manifests and price flags write them.
#pragma once

#include <optional>
#include <string_view>

namespace orvanta::dynamicservice {

// [-+]? ( "." digits | digits ( "." digits? )? ) ( [eE] [-+]? digits )?
bool isDecimalNumberText(std::string_view text);

// The value of such a text: nothing when the text has another form or the
// value overflows a double; a value too small to hold reads as 0.
std::optional<double> decimalNumberValue(std::string_view text);

}  // namespace orvanta::dynamicservice
