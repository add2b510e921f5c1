#include "internal/dynamicservice/paths.h"

#include <gtest/gtest.h>

namespace orvanta::dynamicservice {
namespace {

TEST(Paths, CleanJoinAndLastElementAreLexical) {
  const std::pair<const char*, const char*> clean[] = {
      {"", "."},       {".", "."},        {"a//b/./c/", "a/b/c"},
      {"/../a", "/a"}, {"a/../..", ".."}, {"api//x/../y/", "api/y"},
      {"/", "/"},      {"./x", "x"},
  };
  for (const auto& [path, cleaned] : clean) EXPECT_EQ(cleanPath(path), cleaned) << path;
  EXPECT_EQ(joinPath(".", ".well-known", "kelbrin.json"), ".well-known/kelbrin.json");
  EXPECT_EQ(joinPath("site/", ".kelbrin", "site.env"), "site/.kelbrin/site.env");
  EXPECT_EQ(joinPath("", "service.yaml"), "service.yaml");
  EXPECT_EQ(lastElement("/home/me/shop/"), "shop");
  EXPECT_EQ(lastElement("/"), "/");
  EXPECT_EQ(lastElement(""), ".");
  EXPECT_EQ(absolutePath("/a/./b/.."), "/a");
  EXPECT_EQ(absolutePath(".").front(), '/');
  EXPECT_NE(lastElement(absolutePath(".")), ".");
}

}  // namespace
}  // namespace orvanta::dynamicservice
