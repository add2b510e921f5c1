/*
 * Checks RFC3339Time as optional record members: text with an offset is read, null or absent
 * leaves members unset, writing is in UTC, and any other value fails the record.
 */
#include "internal/support/rfc3339_time.h"

#include <gtest/gtest.h>

#include "internal/support/json_record.h"

namespace orvanta {
namespace {

struct stampedRecord {
  std::optional<RFC3339Time> created_at;
  std::optional<RFC3339Time> updated_at;
  static constexpr auto jsonFields() {
    return std::tuple{field("created_at", &stampedRecord::created_at),
                      omitEmpty("updated_at", &stampedRecord::updated_at)};
  }
};

TEST(RFC3339Time, ReadsTextAndLeavesAbsentOrNullUnset) {
  auto read = decodeJSONText<stampedRecord>(R"({"created_at":"2026-01-02T05:04:05.5+02:00"})");
  ASSERT_TRUE(read) << read.error().message();
  ASSERT_TRUE(read->created_at.has_value());
  // The +02:00 offset is taken off, so 05:04:05.5 there is 03:04:05.5 UTC, and the .5 fraction is
  // 500000000 nanoseconds.
  EXPECT_EQ(read->created_at->moment, (Timestamp{1767323045, 500000000}));
  EXPECT_FALSE(read->updated_at.has_value());
  EXPECT_EQ(encodeJSON(*read).value(), R"({"created_at":"2026-01-02T03:04:05.5Z"})");

  auto nulls = decodeJSONText<stampedRecord>(R"({"created_at":null,"updated_at":null})");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_FALSE(nulls->created_at.has_value());
  // Only updated_at is declared with omitEmpty, so its unset value is dropped while the unset
  // created_at is written as null.
  EXPECT_EQ(encodeJSON(*nulls).value(), R"({"created_at":null})");
}

TEST(RFC3339Time, AnyOtherValueFailsTheWholeRecord) {
  // The third text has the right form but names a day that does not exist, so parsing rejects it
  // too.
  for (const char* bad : {R"({"created_at":""})", R"({"created_at":"yesterday"})",
                          R"({"created_at":"2026-02-30T00:00:00Z"})", R"({"created_at":5})",
                          R"({"updated_at":{}})"}) {
    EXPECT_FALSE(decodeJSONText<stampedRecord>(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvanta
