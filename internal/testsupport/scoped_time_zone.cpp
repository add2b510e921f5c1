/*
 * Sets TZ and restores its old value, or its absence, on destruction.
 */
#include "internal/testsupport/scoped_time_zone.h"

#include <cstdlib>
#include <ctime>

namespace orvanta::testing {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* old = std::getenv("TZ")) previous_ = old;
  use(zone);
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_) {
    ::setenv("TZ", previous_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// tzset makes the C library reread TZ; without it, local-time calls could keep using the old zone.
void ScopedTimeZone::use(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

}  // namespace orvanta::testing
