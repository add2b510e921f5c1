/*
 * Tests the three pollUntil schedules and Ticker's catch-up and cancellation on a fake clock, then
 * checks that the real clock's sleep ends when a descriptor turns readable.
 */
#include "internal/support/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/support/cancellation.h"
#include "internal/testsupport/fake_clock.h"

namespace orvanta {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;

struct PollCase {
  const char* name;
  pollSchedule schedule;
  int steps;  // steps before the time-out
  Duration slept;
};

TEST(PollUntil, StepsAndSleepsOfEachSchedule) {
  // With a 10s timeout and a 2s interval, AtOnce keeps stepping up to 12s because only a step past
  // the deadline stops it, while DeadlineFirst and SleepFirst both stop at the check at 10s after
  // five steps.
  const PollCase cases[] = {
      // The first step at once; a step that leaves the clock past the deadline ends it.
      {"AtOnce", {10s, 2s, true, false}, 7, 12s},
      // The deadline before every step: no step at or after it.
      {"DeadlineFirst", {10s, 2s, true, true}, 5, 10s},
      // The deadline, a sleep, then the step.
      {"SleepFirst", {10s, 2s, false, false}, 5, 10s},
  };
  for (const PollCase& c : cases) {
    // Each case gets a fresh clock, so its slept time starts at zero.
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
  // Steps run at 0, 2 and 4s; the third answers done, so no sleep follows it.
  EXPECT_EQ(clock.slept(), 4s);
}

TEST(Ticker, TicksEveryIntervalAfterItsStart) {
  FakeClock clock;
  const Clock::TimePoint start = clock.now();
  Ticker ticker(clock, 2s);
  EXPECT_TRUE(ticker.wait(-1));
  EXPECT_EQ(clock.now() - start, 2s);
  // The second tick stays at 4s, so the wait after this advance sleeps only 1.5s.
  clock.advance(500ms);  // work between two waits shortens the next one
  EXPECT_TRUE(ticker.wait(-1));
  EXPECT_EQ(clock.now() - start, 4s);
}

TEST(Ticker, ATickThatFellDueMeanwhileEndsTheNextWaitAtOnceAndLaterOnesAreDropped) {
  FakeClock clock;
  const Clock::TimePoint start = clock.now();
  Ticker ticker(clock, 1s);
  clock.advance(3500ms);
  // The ticks due at 1, 2 and 3s collapse into this one, which is answered without sleeping; the
  // next tick falls at 4s.
  EXPECT_TRUE(ticker.wait(-1));
  EXPECT_EQ(clock.now() - start, 3500ms);
  EXPECT_TRUE(ticker.wait(-1));
  EXPECT_EQ(clock.now() - start, 4s);
}

TEST(Ticker, CancellationEndsTheWait) {
  FakeClock clock;
  auto cancellation = Cancellation::create(clock);
  ASSERT_TRUE(cancellation);
  Ticker ticker(clock, 1s);
  // Before cancel the descriptor is not readable, so the wait runs to its tick.
  EXPECT_TRUE(ticker.wait(cancellation->fd()));
  cancellation->cancel();
  const Clock::TimePoint before = clock.now();
  EXPECT_FALSE(ticker.wait(cancellation->fd()));
  // A cancelled wait ends before any sleep, so the fake time does not move.
  EXPECT_EQ(clock.now(), before);
}

TEST(SystemClock, SleepEndsWhenTheDescriptorTurnsReadable) {
  Clock& clock = systemClock();
  auto cancellation = Cancellation::create(clock);
  ASSERT_TRUE(cancellation);
  EXPECT_FALSE(clock.sleepUnlessReadable(5ms, cancellation->fd()));
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    cancellation->cancel();
  });
  auto start = clock.now();
  EXPECT_TRUE(clock.sleepUnlessReadable(60s, cancellation->fd()));
  canceller.join();
  // The bound is far below the 60s sleep but loose enough for a loaded machine, and it still shows
  // that the cancel ended the sleep.
  EXPECT_LT(clock.now() - start, 30s);
  EXPECT_TRUE(clock.sleepUnlessReadable(60s, cancellation->fd()));  // stays readable
}

}  // namespace
}  // namespace orvanta
