/*
 * Checks duration formatting and the timing lines against the command fixture's fake clock. The
 * fixture supplies the context, a console whose output and error text the tests read, and a clock
 * that moves only when advanced.
 */
#include "internal/cli/apps/deploy_output.h"

#include <gtest/gtest.h>

#include <chrono>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

// Worked cases: 1250ms rounds half away from zero to 1.3s. 999600us reaches the second range and
// prints 1s. 59min plus 59960ms rounds to 3600.0s, which carries into the hour as 1h0m0s.
TEST(FormatDeployDuration, RoundsTo100msFromASecondElseToTheMillisecond) {
  const std::pair<Duration, const char*> cases[] = {
      {0ns, "0s"},
      {400us, "0s"},
      {500us, "1ms"},
      {350ms, "350ms"},
      {350400us, "350ms"},
      {350500us, "351ms"},
      {999ms, "999ms"},
      {999600us, "1s"},
      {1s, "1s"},
      {1249ms, "1.2s"},
      {1250ms, "1.3s"},
      {2s + 650ms, "2.7s"},
      {2min + 3400ms, "2m3.4s"},
      {2min + 3449ms, "2m3.4s"},
      {1h + 5s, "1h0m5s"},
      {59min + 59960ms, "1h0m0s"},
  };
  for (const auto& [duration, text] : cases) {
    EXPECT_EQ(formatDeployDuration(duration), text) << duration.count();
  }
}

class DeployOutputTest : public testing::CommandTest {};

TEST_F(DeployOutputTest, PrintsRepliesForPeople) {
  printDeployCreated(console, R"({"data":{"id":"b"}} )", "queued");
  printDeployCreated(console, "  <html>busy</html>\n", "queued");
  printDeployCreated(console, "", "deployed");
  EXPECT_EQ(out(),
            "{\n  \"data\": {\n    \"id\": \"b\"\n  }\n} \n"
            "deploy queued\n<html>busy</html>\n"
            "deploy deployed\n\n");
}

// Items follow finish order, not start order. package_source ran 1234 plus 350 = 1584ms, printed
// as 1.6s. The total adds the 5s before the first stage, so 6584ms prints as 6.6s. create_build
// was started but never done, so it is missing from the summary.
TEST_F(DeployOutputTest, StagesReportInTheOrderTheyFinish) {
  deployTimings timings(ctx);
  clock.advance(5s);  // before the first stage: counts only in the total
  deployTimingStage pack = timings.start("package_source");
  clock.advance(1234ms);
  deployTimingStage upload = timings.start("upload_source");
  clock.advance(350ms);
  upload.done();
  pack.done("files=2 bytes=99");
  deployTimingStage failed = timings.start("create_build");
  deployTimingStage{}.done("ignored");
  timings.print();
  EXPECT_EQ(err(),
            "orvanta deploy: stage package_source started\n"
            "orvanta deploy: stage upload_source started\n"
            "orvanta deploy: stage upload_source completed in 350ms\n"
            "orvanta deploy: stage package_source completed in 1.6s files=2 bytes=99\n"
            "orvanta deploy: stage create_build started\n"
            "orvanta deploy: timing summary upload_source=350ms package_source=1.6s total=6.6s\n");
  ASSERT_EQ(timings.items().size(), 2u);
  EXPECT_EQ(timings.items()[1].Metadata, "files=2 bytes=99");
}

TEST_F(DeployOutputTest, ASummaryWithoutStagesHoldsOnlyTheTotal) {
  deployTimings timings(ctx);
  timings.print();
  EXPECT_EQ(err(), "orvanta deploy: timing summary total=0s\n");
}

}  // namespace
}  // namespace orvanta::cli
