/*
 * Checks that wall time follows advance() and sleep(), including the carry into the seconds and a
 * move backwards.
 */
#include "internal/testsupport/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvanta::testing {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, WallTimeMovesWithTheClock) {
  FakeClock clock;
  EXPECT_EQ(clock.wallTime(), Timestamp{});
  clock.setWallTime(Timestamp{1700000000, 999999999});
  clock.advance(1ns);
  EXPECT_EQ(clock.wallTime(), (Timestamp{1700000001, 0}));
  clock.sleep(2500ms);
  EXPECT_EQ(clock.wallTime(), (Timestamp{1700000003, 500000000}));
  // A negative advance moves time back, which brings the borrow path in wallTime() into play.
  clock.advance(-3s);
  EXPECT_EQ(clock.wallTime(), (Timestamp{1700000000, 500000000}));
}

}  // namespace
}  // namespace orvanta::testing
