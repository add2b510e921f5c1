/*
 * Switches one locale category and restores its saved name on destruction.
 */
#include "internal/testsupport/scoped_locale.h"

#include <clocale>

namespace orvanta::testing {

ScopedLocale::ScopedLocale(int category, const char* name)
    : category_(category), previous_(std::setlocale(category, nullptr)) {
  active_ = std::setlocale(category, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(category_, previous_.c_str()); }

}  // namespace orvanta::testing
