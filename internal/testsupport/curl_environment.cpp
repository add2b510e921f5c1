// libcurl's global set-up, once for the whole test binary, as main() does it
// for the tool itself.
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace orvanta::testing {
namespace {

class CurlEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { curl_global_init(CURL_GLOBAL_DEFAULT); }
  void TearDown() override { curl_global_cleanup(); }
};

[[maybe_unused]] ::testing::Environment* const curlEnvironment =
    ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

}  // namespace
}  // namespace orvanta::testing
