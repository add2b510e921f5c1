#include "internal/support/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace orvanta {
namespace {

TEST(Cancellation, TurnsReadableOnceCancelledAndStaysSo) {
  auto cancellation = Cancellation::create();
  ASSERT_TRUE(cancellation);
  EXPECT_FALSE(cancellation->cancelled());
  EXPECT_FALSE(isReadableNow(cancellation->fd()));
  for (int i = 0; i < 100000; ++i) cancellation->cancel();  // past the pipe's capacity
  EXPECT_TRUE(cancellation->cancelled());
  EXPECT_TRUE(cancellation->cancelled());
  EXPECT_FALSE(isReadableNow(-1));
}

sighandler_t currentHandler(int signal) {
  struct sigaction now = {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(SignalCapture, InterruptAndTerminateCancelInsteadOfEndingTheProcess) {
  sighandler_t interruptBefore = currentHandler(SIGINT);
  sighandler_t terminateBefore = currentHandler(SIGTERM);
  {
    auto capture = SignalCapture::start();
    ASSERT_TRUE(capture) << capture.error().message();
    EXPECT_FALSE((*capture)->cancellation().cancelled());
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE((*capture)->cancellation().cancelled());
    // Later signals are absorbed.
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE((*capture)->cancellation().cancelled());

    auto second = SignalCapture::start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "signals are captured already");
  }
  EXPECT_EQ(currentHandler(SIGINT), interruptBefore);
  EXPECT_EQ(currentHandler(SIGTERM), terminateBefore);

  // Released, it can be taken again, with a fresh cancellation.
  auto again = SignalCapture::start();
  ASSERT_TRUE(again);
  EXPECT_FALSE((*again)->cancellation().cancelled());
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_TRUE((*again)->cancellation().cancelled());
}

}  // namespace
}  // namespace orvanta
