// Under CI (CI=true) a test of this program that skips itself fails the run:
// dev.sh sets up everything the tests need, so a skip there is a check that
// quietly stopped running. Linked into orvanta_tests only; the real build
// test, which needs the npm registry, keeps its skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace orvanta::testing {
namespace {

// The reasons a skipped test gave, one a line.
std::string skipReasons(const ::testing::TestResult& result) {
  std::string reasons;
  for (int i = 0; i < result.total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result.GetTestPartResult(i);
    if (part.skipped()) reasons += std::string("\n  ") + part.message();
  }
  return reasons;
}

class SkipsFailUnderCI : public ::testing::Environment {
 public:
  void TearDown() override {
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
      const ::testing::TestSuite& suite = *run.GetTestSuite(s);
      for (int t = 0; t < suite.total_test_count(); ++t) {
        const ::testing::TestInfo& test = *suite.GetTestInfo(t);
        if (!test.result()->Skipped()) continue;
        ADD_FAILURE() << test.test_suite_name() << "." << test.name()
                      << " skipped itself under CI=true:" << skipReasons(*test.result());
      }
    }
  }
};

bool underCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

[[maybe_unused]] ::testing::Environment* const skipsFailUnderCI =
    underCI() ? ::testing::AddGlobalTestEnvironment(new SkipsFailUnderCI) : nullptr;

}  // namespace
}  // namespace orvanta::testing
