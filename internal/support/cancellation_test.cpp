#include "internal/support/context.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  Context ctx = Context::background();
  EXPECT_FALSE(ctx.done());
  EXPECT_FALSE(ctx.deadline().has_value());
  EXPECT_FALSE(ctx.err().has_value());
}

TEST(Context, DeadlinePassedAndCancelled) {
  Context expired = Context::background().withTimeout(Duration(0));
  ASSERT_TRUE(expired.err().has_value());
  EXPECT_EQ(expired.err()->message(), "context deadline exceeded");
  EXPECT_TRUE(expired.err()->timedOut());

  Context parent = Context::background().withCancel();
  Context child = parent.withTimeout(1h);
  EXPECT_FALSE(child.done());
  parent.cancel();
  ASSERT_TRUE(child.done());
  EXPECT_EQ(child.err()->message(), "context canceled");
}

TEST(Context, ChildKeepsTheEarlierDeadline) {
  Context outer = Context::background().withTimeout(1min);
  Context inner = outer.withTimeout(1h);
  EXPECT_EQ(inner.deadline(), outer.deadline());
  Context tighter = outer.withTimeout(1s);
  EXPECT_LT(*tighter.deadline(), *outer.deadline());
  EXPECT_FALSE(Context::background().withTimeout(Duration::max()).done());
}

}  // namespace
}  // namespace orvanta
