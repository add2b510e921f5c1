/*
 * Checks that loadCurlLibrary fails with a "load libcurl: " error naming what was missing: first
 * for an absent library, then for one that loads but lacks curl's functions.
 */
#include "internal/support/curl_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(CurlLibrary, AMissingLibraryIsAnErrorNamingIt) {
  Result<CurlLibrary> loaded = loadCurlLibrary("libcurl-orvanta-absent.so.4");
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error().message(), StartsWith("load libcurl: "));
  EXPECT_THAT(loaded.error().message(), HasSubstr("libcurl-orvanta-absent.so.4"));
}

TEST(CurlLibrary, ALibraryWithoutCurlsFunctionsIsAnErrorNamingTheFirstMissing) {
  // curl_easy_init is resolved first, so its name is the one reported.
  Result<CurlLibrary> loaded = loadCurlLibrary("libc.so.6");
  ASSERT_FALSE(loaded);
  EXPECT_THAT(loaded.error().message(), StartsWith("load libcurl: "));
  EXPECT_THAT(loaded.error().message(), HasSubstr("curl_easy_init"));
}

}  // namespace
}  // namespace orvanta
