#include "internal/cli/tools/tool_reply_masks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvanta::cli {
namespace {

// A mask that knows only bodies in braces and masks every "s".
std::optional<std::string> maskSInBraces(std::string_view body) {
  if (!body.starts_with('{')) return std::nullopt;
  std::string masked(body);
  for (char& c : masked) {
    if (c == 's') c = '*';
  }
  return masked;
}

toolReplyMaskEntry maskEntryFor(std::string toolID, std::string refusal = "refused") {
  return {std::move(toolID), maskSInBraces, std::move(refusal)};
}

TEST(ToolReplyMasksTest, FindsTheEntryOfAnExactID) {
  toolReplyMasks masks;
  EXPECT_EQ(masks.find("keys.get"), nullptr);
  masks.add(maskEntryFor("keys.get", "first"));
  masks.add(maskEntryFor("other.get"));
  masks.add(maskEntryFor("keys.get", "second"));
  ASSERT_NE(masks.find("keys.get"), nullptr);
  EXPECT_EQ(masks.find("keys.get")->refusal, "second");
  EXPECT_NE(masks.find("other.get"), nullptr);
  EXPECT_EQ(masks.find("Keys.get"), nullptr);
  EXPECT_EQ(masks.find("keys.get "), nullptr);
}

}  // namespace
}  // namespace orvanta::cli
