#include "internal/support/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "internal/testsupport/fake_clock.h"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

sighandler_t currentHandler(int signal) {
  struct sigaction now = {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// The time the handler reads, set by the test before each signal.
std::atomic<std::int64_t> signalNow{0};
std::int64_t fakeSignalTime() { return signalNow.load(); }
void setSignalTime(std::chrono::nanoseconds at) { signalNow.store(at.count()); }

std::unique_ptr<Interrupts> installedInterrupts(FakeClock& clock) {
  auto interrupts = Interrupts::create(clock, fakeSignalTime);
  if (!interrupts) ADD_FAILURE() << interrupts.error().message();
  if (!interrupts || !(*interrupts)->install()) return nullptr;
  return std::move(*interrupts);
}

TEST(Interrupts, WithoutASignalTheHandlersAreRestored) {
  FakeClock clock;
  sighandler_t interruptBefore = currentHandler(SIGINT);
  sighandler_t terminateBefore = currentHandler(SIGTERM);
  {
    auto interrupts = installedInterrupts(clock);
    ASSERT_NE(interrupts, nullptr);
    EXPECT_NE(currentHandler(SIGINT), interruptBefore);
    auto watch = interrupts->watch();
  }
  EXPECT_EQ(currentHandler(SIGINT), interruptBefore);
  EXPECT_EQ(currentHandler(SIGTERM), terminateBefore);
}

// The suite runs in a process of its own: once a test interrupted it, the
// process ignores both signals.
TEST(Interrupts, WatchedSignalsCancelInsteadOfEndingTheProcess) {
  FakeClock clock;
  {
    auto interrupts = installedInterrupts(clock);
    ASSERT_NE(interrupts, nullptr);
    auto watch = interrupts->watch(laterSignals::absorb);
    EXPECT_FALSE(interrupts->cancellation().cancelled());
    setSignalTime(1s);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(interrupts->cancellation().cancelled());
    // With absorb, later signals change nothing, however late they come.
    setSignalTime(1h);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(interrupts->cancellation().cancelled());
    EXPECT_FALSE(interrupts->stopNow().cancelled());

    auto second = Interrupts::create(clock, fakeSignalTime);
    ASSERT_TRUE(second);
    Status taken = (*second)->install();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message(), "signals are captured already");
  }
  // The interrupted process is ending: a late signal changes nothing.
  EXPECT_EQ(currentHandler(SIGINT), SIG_IGN);
  EXPECT_EQ(currentHandler(SIGTERM), SIG_IGN);
}

// A relayed Ctrl-C arrives twice: whatever comes within the window of the
// first signal is that interrupt; from the window's end on, a signal says to
// stop now.
TEST(Interrupts, ASignalWithinTheWindowIsTheSameInterruptALaterOneStopsNow) {
  FakeClock clock;
  auto interrupts = installedInterrupts(clock);
  ASSERT_NE(interrupts, nullptr);
  auto watch = interrupts->watch(laterSignals::stopNow);
  const std::chrono::nanoseconds first = 10s;
  setSignalTime(first);
  ASSERT_EQ(::raise(SIGINT), 0);
  for (std::chrono::nanoseconds later : {first, first + 1ms, first + sameInterruptWindow - 1ns}) {
    setSignalTime(later);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
  }
  EXPECT_TRUE(interrupts->cancellation().cancelled());
  EXPECT_FALSE(interrupts->stopNow().cancelled());
  setSignalTime(first + sameInterruptWindow);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_TRUE(interrupts->stopNow().cancelled());
  setSignalTime(first + 1h);
  ASSERT_EQ(::raise(SIGTERM), 0);  // and after that, still nothing ends the process
  EXPECT_TRUE(interrupts->stopNow().cancelled());
}

// Installs the interrupts, watches them or not, raises `signals` SIGTERMs a
// second apart and exits with 3 when the switch was thrown (5 when the stop
// switch was too), else 4.
void raiseTerminate(bool watched, int signals) {
  FakeClock clock;
  auto interrupts = installedInterrupts(clock);
  if (!interrupts) std::_Exit(90);
  std::optional<Interrupts::Watch> watch;
  if (watched) watch.emplace(interrupts->watch());
  for (int i = 0; i < signals; ++i) {
    setSignalTime(std::chrono::seconds(i));
    ::raise(SIGTERM);
  }
  if (interrupts->stopNow().cancelled()) std::_Exit(5);
  std::_Exit(interrupts->cancellation().cancelled() ? 3 : 4);
}

// Once interrupted, a signal after the watch ended leaves the process to end
// as it is.
void raiseAfterTheWatch() {
  FakeClock clock;
  auto interrupts = installedInterrupts(clock);
  if (!interrupts) std::_Exit(90);
  {
    auto watch = interrupts->watch();
    ::raise(SIGTERM);
  }
  ::raise(SIGTERM);
  std::_Exit(interrupts->cancellation().cancelled() ? 3 : 4);
}

TEST(InterruptsDeathTest, OnlyAnUnwatchedFirstSignalEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(raiseTerminate(false, 1), ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(raiseTerminate(true, 1), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(raiseTerminate(true, 3), ::testing::ExitedWithCode(5), "");
  EXPECT_EXIT(raiseAfterTheWatch(), ::testing::ExitedWithCode(3), "");
}

TEST(Interrupts, UninstalledOnlyCancelsByHand) {
  FakeClock clock;
  auto interrupts = Interrupts::create(clock, fakeSignalTime);
  ASSERT_TRUE(interrupts);
  auto watch = (*interrupts)->watch();
  EXPECT_FALSE((*interrupts)->cancellation().cancelled());
  (*interrupts)->cancellation().cancel();
  EXPECT_TRUE((*interrupts)->cancellation().cancelled());
  EXPECT_FALSE((*interrupts)->stopNow().cancelled());
}

}  // namespace
}  // namespace orvanta
