#include "internal/support/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvanta {
namespace {

using namespace std::chrono_literals;

struct PollCase {
  const char* name;
  pollSchedule schedule;
  int steps;  // steps before the time-out
  Duration slept;
};

TEST(PollUntil, StepsAndSleepsOfEachSchedule) {
  const PollCase cases[] = {
      // The first step at once; a step that leaves the clock past the deadline ends it.
      {"AtOnce", {10s, 2s, true, false}, 7, 12s},
      // The deadline before every step: no step at or after it.
      {"DeadlineFirst", {10s, 2s, true, true}, 5, 10s},
      // The deadline, a sleep, then the step.
      {"SleepFirst", {10s, 2s, false, false}, 5, 10s},
  };
  for (const PollCase& c : cases) {
    FakeClock clock;
    int steps = 0;
    pollEnd end = pollUntil(clock, c.schedule, [&] {
      ++steps;
      return pollState::again;
    });
    EXPECT_EQ(end, pollEnd::timedOut) << c.name;
    EXPECT_EQ(steps, c.steps) << c.name;
    EXPECT_EQ(clock.slept(), c.slept) << c.name;
  }
}

TEST(PollUntil, ADoneStepEndsAtOnce) {
  FakeClock clock;
  int steps = 0;
  pollEnd end = pollUntil(clock, {30min, 2s, true, true},
                          [&] { return ++steps == 3 ? pollState::done : pollState::again; });
  EXPECT_EQ(end, pollEnd::done);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(clock.slept(), 4s);
}

}  // namespace
}  // namespace orvanta
