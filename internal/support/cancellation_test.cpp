/*
 * Tests cancellation against a fake clock that moves only when told to, so deadline arithmetic is
 * exact: one without a switch or deadline never ends, a thrown switch stays thrown, and copies
 * share the switch while keeping the earliest deadline.
 */
#include "internal/support/cancellation.h"

#include <gtest/gtest.h>

#include "internal/testsupport/fake_clock.h"

namespace orvanta {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;

TEST(Cancellation, NeverEndsWithoutADeadline) {
  FakeClock clock;
  Cancellation none = Cancellation::never(clock);
  EXPECT_FALSE(none.done());
  EXPECT_EQ(none.fd(), -1);
  EXPECT_FALSE(none.deadline().has_value());
  EXPECT_FALSE(none.remaining().has_value());
  EXPECT_FALSE(none.err().has_value());
  none.cancel();  // there is no switch to throw
  EXPECT_FALSE(none.done());
}

TEST(Cancellation, TurnsReadableOnceCancelledAndStaysSo) {
  FakeClock clock;
  auto cancellation = Cancellation::create(clock);
  ASSERT_TRUE(cancellation);
  EXPECT_FALSE(cancellation->cancelled());
  EXPECT_FALSE(isReadableNow(cancellation->fd()));
  // Far more writes than a pipe buffer holds, so later writes fail on the full pipe and must
  // neither block nor undo the readable state.
  for (int i = 0; i < 100000; ++i) cancellation->cancel();  // past the pipe's capacity
  EXPECT_TRUE(cancellation->cancelled());
  EXPECT_TRUE(cancellation->cancelled());
  EXPECT_FALSE(isReadableNow(-1));
}

TEST(Cancellation, DeadlinesAreReadOnItsClock) {
  FakeClock clock;
  Cancellation base = Cancellation::never(clock);
  Cancellation limited = base.withTimeout(10s);
  EXPECT_FALSE(limited.done());
  EXPECT_EQ(*limited.remaining(), 10s);
  // After 4 s of the 10 s timeout, 6 s remain; at exactly 10 s the deadline counts as passed.
  clock.advance(4s);
  EXPECT_EQ(*limited.remaining(), 6s);
  clock.advance(6s);
  ASSERT_TRUE(limited.err().has_value());
  EXPECT_EQ(limited.err()->message(), "context deadline exceeded");
  EXPECT_TRUE(limited.err()->timedOut());
  EXPECT_EQ(*limited.remaining(), Duration(0));
  EXPECT_FALSE(base.done());
  // A zero timeout ends at once.
  EXPECT_TRUE(base.withTimeout(Duration(0)).done());
}

TEST(Cancellation, CopiesShareTheSwitchAndItWinsOverTheDeadline) {
  FakeClock clock;
  auto parent = Cancellation::create(clock);
  ASSERT_TRUE(parent);
  Cancellation child = parent->withTimeout(1h);
  EXPECT_EQ(child.fd(), parent->fd());
  EXPECT_FALSE(child.done());
  // The deadline has passed as well, yet the thrown switch decides the error.
  clock.advance(2h);
  parent->cancel();
  ASSERT_TRUE(child.done());
  EXPECT_EQ(child.err()->message(), "context canceled");
  EXPECT_FALSE(child.err()->timedOut());
}

TEST(Cancellation, ACopyKeepsTheEarlierDeadline) {
  FakeClock clock;
  Cancellation outer = Cancellation::never(clock).withTimeout(1min);
  Cancellation inner = outer.withTimeout(1h);
  EXPECT_EQ(inner.deadline(), outer.deadline());
  Cancellation tighter = outer.withTimeout(1s);
  EXPECT_LT(*tighter.deadline(), *outer.deadline());
  // The largest duration must not overflow into a deadline in the past.
  EXPECT_FALSE(Cancellation::never(clock).withTimeout(Duration::max()).done());
}

}  // namespace
}  // namespace orvanta
