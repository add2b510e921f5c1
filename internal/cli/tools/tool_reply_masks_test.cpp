/*
 * Checks that toolReplyMasks keeps one entry per exact tool id, with the last one added winning,
 * and that maskedRequestError masks the body of an error in the platform client's form. It also
 * checks that a body which cannot be masked, or cannot be located in the text, is withheld, and
 * that an error without an HTTP status comes back unchanged. The mask used here accepts only
 * bodies that start with a brace and turns each "s" into "*", so the expected texts can be read at
 * a glance.
 */
#include "internal/cli/tools/tool_reply_masks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvanta::cli {
namespace {

// A mask that knows only bodies in braces and masks every "s".
std::optional<std::string> maskSInBraces(std::string_view body) {
  // Bodies without a leading brace fail to mask, which drives the withheld path.
  if (!body.starts_with('{')) return std::nullopt;
  std::string masked(body);
  for (char& c : masked) {
    if (c == 's') c = '*';
  }
  return masked;
}

toolReplyMaskEntry maskEntryFor(std::string toolID, std::string refusal = "refused") {
  // The fields are, in order, id, mask, refusal and withheld text; "(withheld)" replaces any body
  // that cannot be masked.
  return {std::move(toolID), maskSInBraces, std::move(refusal), "(withheld)"};
}

Error errorWithStatus(int status, const std::string& message) {
  Error error(message);
  error.withHTTPStatus(status);
  return error;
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
  // Lookup is exact, so a different case or a trailing space names another id.
  EXPECT_EQ(masks.find("Keys.get"), nullptr);
  EXPECT_EQ(masks.find("keys.get "), nullptr);
}

TEST(ToolReplyMasksTest, MaskedRequestErrorMasksOrWithholdsTheBody) {
  struct Case {
    Error error;
    std::string message;
  };
  // The cases cover a masked body, an unmaskable body, and an empty body that stays empty without
  // the mask. They also cover a prefix not at the start, and a text whose status differs from the
  // error's, where the start built from 404 fails to match, so the whole body is withheld.
  const Case cases[] = {
      {errorWithStatus(500, "request failed with status 500: {\"s\":\"secret\"}"),
       "request failed with status 500: {\"*\":\"*ecret\"}"},
      {errorWithStatus(502, "request failed with status 502: secret"),
       "request failed with status 502: (withheld)"},
      {errorWithStatus(500, "request failed with status 500: "),
       "request failed with status 500: "},
      // A text of another form may hold the body anywhere.
      {errorWithStatus(500, "call failed: request failed with status 500: {\"s\":1}"),
       "request failed with status 500: (withheld)"},
      {errorWithStatus(404, "request failed with status 500: {\"s\":1}"),
       "request failed with status 404: (withheld)"},
      // No status, no reply body: unchanged.
      {Error("request to POST /v1/x failed: secrets"), "request to POST /v1/x failed: secrets"},
  };
  const toolReplyMaskEntry secrets = maskEntryFor("keys.get");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    Error masked = maskedRequestError(secrets, c.error);
    EXPECT_EQ(masked.message(), c.message);
    // The status is carried into the new error; for the case without a status both sides are 0.
    EXPECT_EQ(masked.httpStatus(), c.error.httpStatus());
  }
}

}  // namespace
}  // namespace orvanta::cli
