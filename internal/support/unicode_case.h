// Letter case of Unicode text, by libunistring's full case mappings and
// independent of the process locale ("Über" lowers to "über", "éclair"
// uppers to "ÉCLAIR", "ß" uppers to "SS"). Texts are not normalised, so a
// letter and its decomposed form still differ. Bytes that are not valid
// UTF-8 are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

std::string toLowerUnicode(std::string_view text);
std::string toUpperUnicode(std::string_view text);

}  // namespace orvanta
