/*
 * Tests of Environment's entry order: the process's own order, a map's name order, and how set and
 * unset move names.
 */
#include "internal/support/env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

namespace orvanta {
namespace {

using ::testing::ElementsAre;

// The index of entry, or entries.size() when it is absent.
std::ptrdiff_t positionOf(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) - entries.begin();
}

TEST(Environment, EntriesKeepTheProcessOrder) {
  // A variable set later stands later in the process's environment.
  ::setenv("ORVANTA_ORDER_Z", "first", 1);
  ::setenv("ORVANTA_ORDER_A", "second", 1);
  std::vector<std::string> entries = Environment::fromProcess().entries();
  ::unsetenv("ORVANTA_ORDER_Z");
  ::unsetenv("ORVANTA_ORDER_A");
  auto z = positionOf(entries, "ORVANTA_ORDER_Z=first");
  auto a = positionOf(entries, "ORVANTA_ORDER_A=second");
  ASSERT_LT(a, static_cast<std::ptrdiff_t>(entries.size()));
  // With a present, z < a also proves z present, since a missing z would equal entries.size().
  EXPECT_LT(z, a);
}

// B keeps its first place when set again, while A, once unset, loses its place and returns last.
TEST(Environment, SetKeepsThePlaceOfANameAndAppendsANewOne) {
  Environment env;
  env.set("B", "1");
  env.set("A", "2");
  env.set("C", "3");
  env.set("B", "4");
  env.unset("A");
  env.set("A", "5");
  EXPECT_THAT(env.entries(), ElementsAre("B=4", "C=3", "A=5"));
  EXPECT_EQ(env.get("B"), "4");
}

TEST(Environment, AMapGivesNameOrder) {
  Environment env({{"Y", "1"}, {"X", "2"}});
  EXPECT_THAT(env.entries(), ElementsAre("X=2", "Y=1"));
}

}  // namespace
}  // namespace orvanta
