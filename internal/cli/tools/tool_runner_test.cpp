// The tool runner against the fake platform, with a fake clock.
#include "internal/cli/tools/tool_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "internal/support/console.h"
#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_platform.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeReply;
using toolprotocol::ToolEvent;
using toolprotocol::ToolSpec;

// Splits on newlines and drops text after the last one; nothing is lost here because every event
// and progress line ends with "\n".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

JSON json(std::string_view text) {
  auto parsed = parseJSON(text);
  // A parse failure is recorded as a test failure naming the text, and null JSON is returned so
  // the test can go on.
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed ? std::move(*parsed) : JSON();
}

class ToolRunnerTest : public testing::CommandTest {
 protected:
  // The API key is placed in the fixture's environment before any runner request is made.
  ToolRunnerTest() { env.set("TARVEL_API_KEY", "key_test"); }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    // Each request is rendered as "METHOD target", with the target including the query, for order
    // checks with ElementsAre.
    for (const auto& r : platform.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  // The console with nothing printed yet.
  CapturedConsole& freshConsole() {
    // Resets captured output, so later assertions see only what the next call writes.
    console = CapturedConsole();
    return console;
  }

  // Built on ctx from the fixture base, which is constructed before this member.
  toolRunner runner{ctx};
  toolReplyMasks masks;  // no tool's replies hold secrets here
};

// With an empty path, the tests expect the call to go to POST /v1/capabilities/<id>/invoke.
ToolSpec capabilityTool(std::string id, std::string path = "") {
  ToolSpec tool;
  tool.ID = std::move(id);
  tool.Execution.Type = "capability";
  tool.Execution.Path = std::move(path);
  return tool;
}

ToolSpec provisioningTool() {
  ToolSpec tool = capabilityTool("cloudflare.worker");
  // The tests expect this rule to read the job id from data.job.id and to poll
  // /v1/provisioning/jobs/<id>.
  tool.Wait = provisioningWaitSpec();
  return tool;
}

toolCallOptions waiting(bool events) {
  toolCallOptions options;
  options.Wait = true;
  options.JSONEvents = events;
  // Events and progress exclude each other here, so each wait case runs once for stdout events and
  // once for stderr progress.
  options.EmitProgress = !events;
  return options;
}

const char* queuedJob = R"({"data":{"job":{"id":"job_1","status":"queued"}}})";

TEST_F(ToolRunnerTest, SendsTheBuiltRequestForEachMethod) {
  struct Case {
    const char* method;
    const char* target;
    const char* body;
  };
  // The id parameter is escaped into the path ("a b" becomes "a%20b") and removed from the rest.
  // GET puts the other members in the query after the template's fields=a, with names sorted, tags
  // repeated and the null skip dropped. POST and DELETE send them as a JSON body with null kept.
  const Case cases[] = {
      {"GET", "/v1/items/a%20b?fields=a&limit=5&tags=x&tags=y", ""},
      {"POST", "/v1/items/a%20b?fields=a", R"({"limit":5,"skip":null,"tags":["x","y"]})"},
      {"DELETE", "/v1/items/a%20b?fields=a", R"({"limit":5,"skip":null,"tags":["x","y"]})"},
  };
  for (const auto& c : cases) {
    // Each method gets a fresh request log, so sent holds only this case's request.
    platform.clearRequests();
    platform.on(c.method, c.target, FakeReply(200, R"({"data":{"ok":true}})"));
    ToolSpec tool;
    tool.ID = "items";
    tool.Execution = {"http", c.method, "/v1/items/{id}?fields=a", "", {"id"}, {}, ""};
    toolCallOptions options;
    options.Input = json(R"({"id":"a b","limit":5,"tags":["x","y"],"skip":null})");
    auto outcome = runner.call(tool, options, masks);
    ASSERT_TRUE(outcome.status.ok()) << c.method << ": " << outcome.status.error().message();
    auto sent = platform.requests();
    ASSERT_EQ(sent.size(), 1u) << c.method;
    EXPECT_EQ(sent[0].method, c.method);
    EXPECT_EQ(sent[0].target, c.target);
    EXPECT_EQ(sent[0].body, c.body);
    // Raw is the reply body exactly as received.
    EXPECT_EQ(outcome.result.Raw, R"({"data":{"ok":true}})");
  }
}

TEST_F(ToolRunnerTest, AProvisioningWaitWritesFourEventLines) {
  platform.on("POST", "/v1/capabilities/cloudflare.worker/invoke", FakeReply(200, queuedJob));
  // The two replies answer the two polls in order: queued, then succeeded.
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              {FakeReply(200, R"({"data":{"id":"job_1","status":"queued"}})"),
               FakeReply(200, R"({"data":{"id":"job_1","status":"succeeded","url":"<u>"}})")});
  CapturedConsole& captured = freshConsole();
  auto outcome = runner.call(provisioningTool(), waiting(true), masks);
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.error().message();
  EXPECT_THAT(
      lines(captured.stdoutText()),
      ElementsAre(R"({"event":"started","tool_id":"cloudflare.worker","meta":{"wait":true}})",
                  R"({"event":"request","tool_id":"cloudflare.worker","meta":{"method":"POST",)"
                  R"("path":"/v1/capabilities/cloudflare.worker/invoke"}})",
                  R"({"event":"poll","tool_id":"cloudflare.worker","id":"job_1","status":"queued",)"
                  R"("data":{"id":"job_1","status":"queued"}})",
                  R"({"event":"completed","tool_id":"cloudflare.worker","id":"job_1",)"
                  R"("status":"succeeded","data":{"id":"job_1","status":"succeeded",)"
                  R"("url":"\u003cu\u003e"}})"));
  EXPECT_EQ(captured.stderrText(), "");
  // One default interval between the two polls.
  EXPECT_EQ(clock.slept(), 2s);
  EXPECT_EQ(outcome.result.Status, "succeeded");
  EXPECT_EQ(outcome.result.Raw, R"({"data":{"id":"job_1","status":"succeeded","url":"<u>"}})");
  // No Input was given, so the capability body carries an empty input object.
  EXPECT_EQ(platform.requests()[0].body, R"({"input":{}})");
}

struct WaitCase {
  const char* name;
  ToolSpec tool;
  std::vector<FakeReply> polls;
  Duration timeout;
  // error, status and lastEvent are checked in both modes; progress is checked only when events
  // are off.
  const char* error;      // empty: success
  const char* status;     // the result's status
  const char* lastEvent;  // the last event line's name
  int pollCount;
  const char* progress;  // stderr of the same wait without events
};

TEST_F(ToolRunnerTest, EveryWaitOutcome) {
  ToolSpec image = capabilityTool("image.gpt-image-2");
  // The media fallback rule reads the task id "tk 1", which the test polls at
  // /v1/images/tasks/tk%201.
  image.Wait = *fallbackMediaWaitSpec("image.gpt-image-2");
  const char* imageTask = R"({"data":{"task_id":"tk 1","status":"1"}})";
  // Time-outs traced against the 2s interval: 1s gives polls at 0s and 2s with one progress line,
  // while 2s and 3s give three polls and two lines, because the poll at exactly 2s is still inside
  // the deadline. A 0s time-out means the 10-minute default, so those cases end by status or
  // error.
  const WaitCase cases[] = {
      {"failure status",
       provisioningTool(),
       {FakeReply(200, R"({"data":{"status":"failed"}})")},
       0s,
       "tool job job_1 failed",
       "failed",
       "failed",
       1,
       ""},
      {"action required is terminal",
       provisioningTool(),
       {FakeReply(200, R"({"data":{"status":"action_required"}})")},
       0s,
       "",
       "action_required",
       "action_required",
       1,
       ""},
      {"upper-case success",
       provisioningTool(),
       {FakeReply(200, R"({"data":{"status":" SUCCEEDED "}})")},
       0s,
       "",
       "succeeded",
       "completed",
       1,
       ""},
      {"a media URL while pending",
       image,
       {FakeReply(200, imageTask), FakeReply(200, R"({"data":{"status":"1","url":"https://u"}})")},
       0s,
       "",
       "1",
       "completed",
       2,
       "tarvel: job tk 1 is 1\n"},
      {"time-out shorter than the interval",
       provisioningTool(),
       {FakeReply(200, R"({"data":{"status":"running"}})")},
       1s,
       "timed out waiting for job_1",
       "running",
       "timeout",
       2,
       "tarvel: job job_1 is running\n"},
      {"a deadline reached exactly is not yet passed",
       provisioningTool(),
       {FakeReply(200, R"({"data":{"status":"queued"}})")},
       2s,
       "timed out waiting for job_1",
       "queued",
       "timeout",
       3,
       "tarvel: job job_1 is queued\ntarvel: job job_1 is queued\n"},
      {"empty status is pending until the deadline",
       provisioningTool(),
       {FakeReply(200, R"({"data":{}})")},
       3s,
       "timed out waiting for job_1",
       "",
       "timeout",
       3,
       "tarvel: job job_1 is pending\ntarvel: job job_1 is pending\n"},
      {"a poll answered 500",
       provisioningTool(),
       {FakeReply(500, "boom\n")},
       0s,
       "request failed with status 500: boom",
       "queued",
       "failed",
       1,
       ""},
  };
  for (bool events : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (events ? " (events)" : " (progress)"));
      platform.clearRequests();
      const bool isImage = c.tool.ID == "image.gpt-image-2";
      // The call reply supplies the job id: task "tk 1" for the image tool, job_1 otherwise.
      platform.on("POST", "/v1/capabilities/" + c.tool.ID + "/invoke",
                  FakeReply(200, isImage ? imageTask : queuedJob));
      platform.on("GET", isImage ? "/v1/images/tasks/tk%201" : "/v1/provisioning/jobs/job_1",
                  c.polls);
      toolCallOptions options = waiting(events);
      options.Timeout = c.timeout;
      CapturedConsole& captured = freshConsole();
      auto outcome = runner.call(c.tool, options, masks);
      if (*c.error) {
        ASSERT_FALSE(outcome.status.ok());
        EXPECT_EQ(outcome.status.error().message(), c.error);
      } else {
        EXPECT_TRUE(outcome.status.ok()) << outcome.status.error().message();
      }
      EXPECT_EQ(outcome.result.Status, c.status);
      // Even a failed or timed-out wait keeps a non-empty Raw from the call or the last good poll.
      EXPECT_FALSE(outcome.result.Raw.empty());
      // One request for the call, plus one per poll.
      EXPECT_EQ(platform.requestCount(), static_cast<std::size_t>(1 + c.pollCount));
      if (events) {
        auto written = lines(captured.stdoutText());
        // started and request, then one line per poll (a failed poll writes failed in place of
        // poll), plus the timeout event; the cases with a non-zero time-out are exactly those that
        // time out.
        ASSERT_EQ(written.size(), static_cast<std::size_t>(2 + c.pollCount + (c.timeout > 0s)));
        ToolEvent last;
        ASSERT_TRUE(readJSON(json(written.back()), last));
        EXPECT_EQ(last.Event, c.lastEvent);
        // Wait events carry the job id as read from the reply, not escaped.
        EXPECT_EQ(last.ID, isImage ? "tk 1" : "job_1");
        EXPECT_EQ(captured.stderrText(), "");
      } else {
        EXPECT_EQ(captured.stdoutText(), "");
        // Single-poll cases print no progress; the timeout cases print one line fewer than their
        // poll count.
        EXPECT_EQ(captured.stderrText(), c.progress);
      }
    }
  }
}

TEST_F(ToolRunnerTest, FailedEventsCarryTheError) {
  platform.on("POST", "/v1/capabilities/cloudflare.worker/invoke", FakeReply(200, queuedJob));
  // A failure status: the last event is named failed and carries the status, the data with keys in
  // sorted order, and the fixed error text.
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              FakeReply(200, R"({"data":{"status":"failed","reason":"x"}})"));
  CapturedConsole& captured = freshConsole();
  auto outcome = runner.call(provisioningTool(), waiting(true), masks);
  EXPECT_EQ(lines(captured.stdoutText()).back(),
            R"({"event":"failed","tool_id":"cloudflare.worker","id":"job_1","status":"failed",)"
            R"("data":{"reason":"x","status":"failed"},"error":"tool job failed"})");

  // A poll answered 503: the failed event holds only the request error, with the reply text
  // trimmed, and no status or data.
  platform.on("GET", "/v1/provisioning/jobs/job_1", FakeReply(503, " down "));
  CapturedConsole& again = freshConsole();
  outcome = runner.call(provisioningTool(), waiting(true), masks);
  EXPECT_EQ(lines(again.stdoutText()).back(),
            R"({"event":"failed","tool_id":"cloudflare.worker","id":"job_1",)"
            R"("error":"request failed with status 503: down"})");
  EXPECT_EQ(outcome.result.Raw, queuedJob);  // the last good reply
}

TEST_F(ToolRunnerTest, WaitNeedsAJobIDAndSupport) {
  platform.on("POST", "/v1/capabilities/cloudflare.worker/invoke",
              FakeReply(200, R"({"data":{"status":"queued"}})"));
  CapturedConsole& captured = freshConsole();
  // The reply has no data.job.id, so no poll is sent, yet the call's status is still in the
  // result.
  auto outcome = runner.call(provisioningTool(), waiting(false), masks);
  EXPECT_EQ(outcome.status.error().message(), "response did not include a waitable id");
  EXPECT_EQ(outcome.result.Status, "queued");
  EXPECT_EQ(platform.requestCount(), 1u);

  ToolSpec plain = capabilityTool("cloudflare.worker");
  outcome = runner.call(plain, waiting(false), masks);
  EXPECT_EQ(outcome.status.error().message(), "tool \"cloudflare.worker\" does not support --wait");
  // The call request goes out before the missing wait support is reported.
  EXPECT_EQ(platform.requestCount(), 2u);  // sent all the same
  // Neither case writes anything, since no poll ran.
  EXPECT_EQ(captured.stdoutText() + captured.stderrText(), "");
}

TEST_F(ToolRunnerTest, JobIDsInListDataAndRulesWithoutStatusLists) {
  // A video task whose reply data is a list: "data.0.task_id" is retried as
  // "0.task_id" on that list.
  ToolSpec video = capabilityTool("video.veo-3.1");
  video.Wait = *fallbackMediaWaitSpec("video.veo-3.1");
  // The video fallback rule polls /v1/videos/veo-3.1/tasks/<id> with the id escaped, and
  // "Succeeded" is lower-cased.
  platform.on("POST", "/v1/capabilities/video.veo-3.1/invoke",
              FakeReply(200, R"({"data":[{"task_id":"v 1"}]})"));
  platform.on("GET", "/v1/videos/veo-3.1/tasks/v%201",
              FakeReply(200, R"({"data":{"status":"Succeeded"}})"));
  auto outcome = runner.call(video, waiting(false), masks);
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.error().message();
  EXPECT_EQ(outcome.result.Status, "succeeded");

  // No status lists and no result paths: the first successful poll ends it.
  ToolSpec bare = capabilityTool("bare.tool");
  bare.Wait.Supported = true;
  bare.Wait.IDPaths = {"id"};
  bare.Wait.PollPath = "/v1/jobs/{job_id}";
  platform.on("POST", "/v1/capabilities/bare.tool/invoke", FakeReply(200, R"({"id":"j"})"));
  platform.on("GET", "/v1/jobs/j", FakeReply(200, R"({"status":"queued"})"));
  // Only the request log is emptied; the routes stay set, so targets lists just this call.
  platform.clearRequests();
  CapturedConsole& captured = freshConsole();
  outcome = runner.call(bare, waiting(false), masks);
  ASSERT_TRUE(outcome.status.ok()) << outcome.status.error().message();
  EXPECT_EQ(outcome.result.Status, "queued");
  EXPECT_THAT(targets(), ElementsAre("POST /v1/capabilities/bare.tool/invoke", "GET /v1/jobs/j"));
  EXPECT_EQ(captured.stderrText(), "");
}

TEST_F(ToolRunnerTest, CallFailuresAreAnsweredUnchanged) {
  platform.on("POST", "/v1/capabilities/web.search/invoke", FakeReply(404, "no such tool\n"));
  CapturedConsole& captured = freshConsole();
  toolCallOptions options = waiting(true);
  auto outcome = runner.call(capabilityTool("web.search"), options, masks);
  EXPECT_EQ(outcome.status.error().message(), "request failed with status 404: no such tool");
  // The HTTP status survives on the error for the caller.
  EXPECT_EQ(outcome.status.error().httpStatus(), 404);
  // The failed call leaves the result empty, with no reply body in it.
  EXPECT_EQ(outcome.result.Raw, "");
  EXPECT_EQ(lines(captured.stdoutText()).back(),
            R"({"event":"failed","tool_id":"web.search",)"
            R"("error":"request failed with status 404: no such tool"})");

  ToolSpec templated;
  templated.ID = "items";
  templated.Execution = {"http", "GET", "/v1/items/{id}", "", {"id"}, {}, ""};
  CapturedConsole& second = freshConsole();
  outcome = runner.call(templated, options, masks);
  // The missing path parameter stops the call after the started event; the request count stays at
  // the earlier 404 call.
  EXPECT_EQ(outcome.status.error().message(), "input.id is required");
  EXPECT_THAT(lines(second.stdoutText()),
              ElementsAre(R"({"event":"started","tool_id":"items","meta":{"wait":true}})"));
  EXPECT_EQ(platform.requestCount(), 1u);
}

TEST_F(ToolRunnerTest, TheAvailabilityGateSendsNothing) {
  ToolSpec tool = capabilityTool("web.search");
  // Padding is trimmed, but the case-sensitive check refuses "Available", and the error repeats it
  // as written.
  tool.Availability.Status = " Available ";
  CapturedConsole& captured = freshConsole();
  auto outcome = runner.call(tool, waiting(true), masks);
  EXPECT_EQ(outcome.status.error().message(),
            "tool \"web.search\" is Available: tool is not available");
  EXPECT_EQ(outcome.result.Tool.ID, "web.search");

  tool.Availability = {"degraded", "", {"login", "billing"}};
  // Empty options mean no events, so the refusals print nothing at all.
  outcome = runner.call(tool, {}, masks);
  EXPECT_EQ(outcome.status.error().message(),
            "tool \"web.search\" is degraded: tool is not available: login; billing");
  tool.Availability = {"gated", " Needs a provider. ", {}};
  outcome = runner.call(tool, {}, masks);
  EXPECT_EQ(outcome.status.error().message(), "tool \"web.search\" is gated: Needs a provider.");
  // None of the refused tools sent a request.
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(captured.stdoutText(), "");

  platform.on("POST", "/v1/capabilities/web.search/invoke", FakeReply(200, "{}"));
  // Lower-case "available" passes after trimming, and the call goes out.
  tool.Availability = {" available ", "", {}};
  EXPECT_TRUE(runner.call(tool, {}, masks).status.ok());
}

TEST_F(ToolRunnerTest, PathsThatDoNotBeginWithASlashAreNeverSent) {
  // Each relative form is tried as a capability path and as a path template, and neither kind
  // reaches the platform.
  for (const char* path : {".evil.test/x", "@evil.test/x", "evil.test"}) {
    SCOPED_TRACE(path);
    freshConsole();
    auto outcome = runner.call(capabilityTool("web.search", path), waiting(true), masks);
    ASSERT_FALSE(outcome.status.ok());
    EXPECT_EQ(outcome.status.error().message(),
              "refusing request path \"" + std::string(path) + "\": it must begin with \"/\"");
    ToolSpec templated;
    templated.ID = "items";
    templated.Execution = {"http", "GET", std::string(path) + "{id}", "", {"id"}, {}, ""};
    toolCallOptions options;
    options.Input = json(R"({"id":"1"})");
    EXPECT_FALSE(runner.call(templated, options, masks).status.ok());
  }
  EXPECT_EQ(platform.requestCount(), 0u);

  // A poll path from the descriptor, and a job id from the reply.
  ToolSpec tool = provisioningTool();
  // The id comes from the call reply, so "{job_id}/status" yields "@evil.test/status", which is
  // refused at the first poll.
  tool.Wait.PollPath = "{job_id}/status";
  platform.on("POST", "/v1/capabilities/cloudflare.worker/invoke",
              FakeReply(200, R"({"data":{"id":"@evil.test"}})"));
  auto outcome = runner.call(tool, waiting(false), masks);
  EXPECT_EQ(outcome.status.error().message(),
            "refusing request path \"@evil.test/status\": it must begin with \"/\"");
  EXPECT_EQ(platform.requestCount(), 1u);  // only the call itself

  // A capability endpoint from the platform's capability list.
  platform.clearRequests();
  platform.on("GET", "/v1/tools/web.search", FakeReply(404, "no"));
  platform.on("GET", "/v1/tools", FakeReply(404, "no"));
  // The endpoint is trimmed before the check, as the message quoting ".evil.test/x" shows.
  platform.on("GET", "/v1/capabilities",
              FakeReply(200, R"({"data":[{"id":"web.search","endpoint":" .evil.test/x "}]})"));
  outcome = runner.callByID("web.search", {}, masks);
  EXPECT_EQ(outcome.status.error().message(),
            "refusing request path \".evil.test/x\": it must begin with \"/\"");
  // Both the record and the tools list answer 404, so the lookup reaches the capabilities, and the
  // refusal comes only after these three requests.
  EXPECT_THAT(targets(),
              ElementsAre("GET /v1/tools/web.search", "GET /v1/tools", "GET /v1/capabilities"));
}

TEST_F(ToolRunnerTest, CatalogFallsBackToTheCapabilities) {
  const char* capabilityList =
      R"({"data":[{"id":"cloudflare.worker","kind":"provision"},{"id":"web.search"}]})";
  struct Case {
    const char* name;
    FakeReply tools;
    std::optional<FakeReply> caps;  // none: the capabilities are not asked for
    std::vector<std::string> ids;   // empty with an error
    const char* error;
  };
  // A tools reply that is unrecognised, wrongly typed or failed falls back to the capabilities; an
  // empty capabilities list is a success with no tools.
  const Case cases[] = {
      {"the tools list",
       FakeReply(200, R"({"data":[{"id":"a","execution":{"type":"http"}}]})"),
       std::nullopt,
       {"a"},
       ""},
      {"tools list failing",
       FakeReply(500, "down"),
       FakeReply(200, capabilityList),
       {"cloudflare.worker", "web.search"},
       ""},
      {"tools list wrongly typed",
       FakeReply(200, R"({"data":[{"id":"a","tags":"x"}]})"),
       FakeReply(200, capabilityList),
       {"cloudflare.worker", "web.search"},
       ""},
      {"capabilities empty", FakeReply(404, "none"), FakeReply(200, R"({"data":[]})"), {}, ""},
      {"both unparsable",
       FakeReply(200, "[]"),
       FakeReply(200, R"({"data":null})"),
       {},
       "could not parse tool catalog"},
      {"both failing",
       FakeReply(500, "tools down"),
       FakeReply(502, "caps down"),
       {},
       "request failed with status 500: tools down"},
      {"tools unparsable, capabilities failing",
       FakeReply(200, "{}"),
       FakeReply(502, "caps down"),
       {},
       "request failed with status 502: caps down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.clearRequests();
    platform.on("GET", "/v1/tools", c.tools);
    // Cases without caps register no capabilities route, and the tools list must then be the only
    // request.
    if (c.caps) platform.on("GET", "/v1/capabilities", *c.caps);
    auto catalog = runner.catalog();
    if (!c.caps) {
      EXPECT_THAT(targets(), ElementsAre("GET /v1/tools"));
    }
    if (*c.error) {
      ASSERT_FALSE(catalog.ok());
      EXPECT_EQ(catalog.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(catalog.ok()) << catalog.error().message();
    std::vector<std::string> ids;
    for (const auto& tool : *catalog) ids.push_back(tool.ID);
    EXPECT_EQ(ids, c.ids);
  }
  platform.on("GET", "/v1/tools", FakeReply(500, "down"));
  platform.on("GET", "/v1/capabilities", FakeReply(200, capabilityList));
  auto catalog = runner.catalog();
  ASSERT_TRUE(catalog.ok());
  // kind "provision" gives a wait rule, while a capability without an endpoint gets the default
  // invoke path.
  EXPECT_TRUE((*catalog)[0].Wait.Supported);
  EXPECT_FALSE((*catalog)[1].Wait.Supported);
  EXPECT_EQ((*catalog)[1].Execution.Path, "/v1/capabilities/web.search/invoke");
}

TEST_F(ToolRunnerTest, LookupPrefersTheToolRecordThenTheCatalog) {
  platform.on("GET", "/v1/tools/web.search", FakeReply(200, R"({"data":{"id":"web.search"}})"));
  // Blanks around the id are trimmed before the record is requested.
  auto found = runner.tool("  web.search ");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->ID, "web.search");

  platform.on("GET", "/v1/tools/Web.Search", FakeReply(404, "missing"));
  platform.on("GET", "/v1/tools", FakeReply(200, R"({"data":[{"id":"web.search"}]})"));
  // The catalog match is case-sensitive, so "Web.Search" is not found even though web.search is
  // listed.
  EXPECT_EQ(runner.tool("Web.Search").error().message(), "tool \"Web.Search\" not found");

  platform.on("GET", "/v1/tools/x", FakeReply(200, R"({"data":{}})"));
  platform.on("GET", "/v1/tools", FakeReply(500, "down"));
  platform.on("GET", "/v1/capabilities", FakeReply(500, "caps down"));
  // The record answered but did not parse, so the catalog's error (the tools request's 500) is
  // reported.
  EXPECT_EQ(runner.tool("x").error().message(), "request failed with status 500: down");
  platform.on("GET", "/v1/tools/x", FakeReply(404, "gone"));
  // The record request failed, so its own 404 is reported.
  EXPECT_EQ(runner.tool("x").error().message(), "request failed with status 404: gone");
  platform.clearRequests();
  EXPECT_EQ(runner.tool(" ").error().message(), "tool id is required");
  EXPECT_EQ(runner.callByID("", {}, masks).status.error().message(), "tool id is required");
  // Blank ids, including the empty id given to callByID, fail before any request.
  EXPECT_EQ(platform.requestCount(), 0u);
}

}  // namespace
}  // namespace orvanta::cli
