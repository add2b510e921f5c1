#include "internal/support/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>

#include "internal/testsupport/fake_clock.h"

namespace orvanta {
namespace {

using testing::FakeClock;

sighandler_t currentHandler(int signal) {
  struct sigaction now = {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(Interrupts, WatchedSignalsCancelInsteadOfEndingTheProcess) {
  FakeClock clock;
  sighandler_t interruptBefore = currentHandler(SIGINT);
  sighandler_t terminateBefore = currentHandler(SIGTERM);
  {
    auto interrupts = Interrupts::create(clock);
    ASSERT_TRUE(interrupts) << interrupts.error().message();
    ASSERT_TRUE((*interrupts)->install().ok());
    auto watch = (*interrupts)->watch(laterSignals::absorb);
    const Cancellation& cancellation = (*interrupts)->cancellation();
    EXPECT_FALSE(cancellation.cancelled());
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(cancellation.cancelled());
    // With absorb, later signals change nothing.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(cancellation.cancelled());

    auto second = Interrupts::create(clock);
    ASSERT_TRUE(second);
    Status taken = (*second)->install();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message(), "signals are captured already");
  }
  EXPECT_EQ(currentHandler(SIGINT), interruptBefore);
  EXPECT_EQ(currentHandler(SIGTERM), terminateBefore);
}

// Installs the interrupts, watches them or not, raises `signals` of SIGTERM
// and exits with 3 when the switch was thrown, else 4.
void raiseTerminate(bool watched, int signals) {
  FakeClock clock;
  auto interrupts = Interrupts::create(clock);
  if (!interrupts || !(*interrupts)->install()) std::_Exit(90);
  std::optional<Interrupts::Watch> watch;
  if (watched) watch.emplace((*interrupts)->watch(laterSignals::endProcess));
  for (int i = 0; i < signals; ++i) ::raise(SIGTERM);
  std::_Exit((*interrupts)->cancellation().cancelled() ? 3 : 4);
}

TEST(InterruptsDeathTest, UnwatchedOrSecondSignalsEndTheProcessAsUsual) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(raiseTerminate(false, 1), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(raiseTerminate(true, 1), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(raiseTerminate(true, 2), ::testing::KilledBySignal(SIGTERM), "");
}

TEST(Interrupts, UninstalledOnlyCancelsByHand) {
  FakeClock clock;
  auto interrupts = Interrupts::create(clock);
  ASSERT_TRUE(interrupts);
  auto watch = (*interrupts)->watch();
  EXPECT_FALSE((*interrupts)->cancellation().cancelled());
  (*interrupts)->cancellation().cancel();
  EXPECT_TRUE((*interrupts)->cancellation().cancelled());
}

}  // namespace
}  // namespace orvanta
