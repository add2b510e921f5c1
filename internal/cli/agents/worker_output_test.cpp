/*
 * Checks the text formatWorkerInvokeResponse makes for waited and queued invoke replies, and that
 * every other shape gives nothing.
 */
#include "internal/cli/agents/worker_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvanta::cli {
namespace {

TEST(WorkerInvokeText, TheWaitedFormShowsTheJobAndItsOutput) {
  // Output objects print indented, with keys sorted and <, > and & escaped. The whole text has no
  // trailing newline.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data":{"job":{"id":"j1","status":"completed","offer_id":"o1","worker_id":"w1"},)"
       R"("output":{"z":1,"a":{"t":"<b>&"}}}})",
       "Worker job j1 completed\n  offer: o1\n  worker: w1\noutput:\n{\n  \"a\": {\n    \"t\": "
       "\"\\u003cb\\u003e\\u0026\"\n  },\n  \"z\": 1\n}"},
      // Without an output member the job's own output is shown; an error is shown.
      {R"({"data":{"job":{"id":"j2","status":"failed","error":" boom ","output":{"k":"v"}},)"
       R"("output":null}})",
       "Worker job j2 failed\n  error: boom\noutput:\n{\n  \"k\": \"v\"\n}"},
      // An empty output shows no block.
      {R"({"data":{"job":{"id":"j3","status":"completed"},"output":{}}})",
       "Worker job j3 completed"},
  };
  for (const auto& [body, text] : cases) {
    EXPECT_EQ(formatWorkerInvokeResponse(body), std::optional<std::string>(text)) << body;
  }
}

TEST(WorkerInvokeText, TheQueuedFormShowsTheLease) {
  EXPECT_EQ(
      formatWorkerInvokeResponse(R"({"data":{"id":"j1","status":"queued","offer_id":"o1",)"
                                 R"("worker_id":"w1","lease_until":"2026-01-01T00:00:00Z"}})"),
      std::optional<std::string>("Worker job j1 queued\n  offer: o1\n  worker: w1\n"
                                 "  lease_until: 2026-01-01T00:00:00Z"));
}

TEST(WorkerInvokeText, OtherShapesAreNotRecognised) {
  // Covers empty and null data, a body without data, text that is not JSON, an id that is a
  // number, an output that is a string, and data that is a list.
  for (const char* body :
       {R"({"data":{}})", R"({"data":null})", R"({"ok":true})", "not json", R"({"data":{"id":7}})",
        R"({"data":{"id":"j","output":"text"}})", R"({"data":[{"id":"j"}]})"}) {
    EXPECT_EQ(formatWorkerInvokeResponse(body), std::nullopt) << body;
  }
}

}  // namespace
}  // namespace orvanta::cli
