/*
 * Checks that joining drops "." parts and trailing slashes, and that lastElement handles the root,
 * the empty path and a real absolute directory.
 */
#include "internal/dynamicservice/paths.h"

#include <gtest/gtest.h>

namespace orvanta::dynamicservice {
namespace {

// cleanPath and absolutePath are tested with internal/support/paths.h.
TEST(Paths, JoinAndLastElementAreLexical) {
  EXPECT_EQ(joinPath(".", ".well-known", "kelbrin.json"), ".well-known/kelbrin.json");
  EXPECT_EQ(joinPath("site/", ".kelbrin", "site.env"), "site/.kelbrin/site.env");
  EXPECT_EQ(joinPath("", "service.yaml"), "service.yaml");
  EXPECT_EQ(lastElement("/home/me/shop/"), "shop");
  EXPECT_EQ(lastElement("/"), "/");
  EXPECT_EQ(lastElement(""), ".");
  // The absolute form of the working directory ends in a real name, so its last element is not
  // ".".
  EXPECT_NE(lastElement(absolutePath(".").value()), ".");
}

}  // namespace
}  // namespace orvanta::dynamicservice
