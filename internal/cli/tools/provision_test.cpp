/*
 * Drives the provision command against a fake platform and a fake clock supplied by CommandTest.
 * Each test registers canned replies by method and target, runs words through provision or
 * waitForJob, and then inspects the recorded requests, stdout, stderr and the total time slept.
 * Table-driven suites pin the exact request bodies, the usage errors that must stop before any
 * request, and every way the wait loop can end. The remaining tests cover the service flow that
 * chains quote, job and polls, the reply readers, the resume body builder and the command catalog
 * record.
 */
#include "internal/cli/tools/provision.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

// Shared replies for the flow and wait tests. All of them use job_1, so the poll target is always
// /v1/provisioning/jobs/job_1.
const char* const jobQueued = R"({"data":{"id":"job_1","status":"queued"}})";
const char* const jobRunning = R"({"data":{"id":"job_1","status":"running"}})";
const char* const jobSucceeded =
    R"({"data":{"id":"job_1","status":"succeeded","resource_id":"res_1"}})";
// The rendered form of jobSucceeded as printed to stdout, including the newline the printer adds
// after the renderer's text.
const char* const jobSucceededText =
    "Provisioning job succeeded\n"
    "  job: job_1\n"
    "  status: succeeded\n"
    "  resource: res_1\n"
    "Next:\n"
    "  orvanta resources get res_1\n";

// Fixture for the provision command. run passes the words to provision with the fixture's context,
// and targets lists the recorded requests as "METHOD target" in the order they were sent, so tests
// can check the whole call sequence.
class ProvisionTest : public testing::CommandTest {
 protected:
  Status run(const Words& words) { return provision(ctx, words); }

  std::vector<std::string> targets() const {
    std::vector<std::string> seen;
    for (const auto& r : platform.requests()) seen.push_back(r.method + " " + r.target);
    return seen;
  }
};

// One request-body row: the command words, the target the single POST must hit, and its body
// compared as exact text.
struct BodyCase {
  const char* name;
  Words words;
  const char* target;
  const char* body;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class ProvisionBodyTest : public ProvisionTest, public ::testing::WithParamInterface<BodyCase> {};

// The wildcard reply lets every provisioning POST succeed, so the test checks only the outgoing
// request. Each one must carry a JSON content type and an idempotency key.
TEST_P(ProvisionBodyTest, SendsTheBodyExactly) {
  const BodyCase& c = GetParam();
  platform.on("POST", "/v1/provisioning/*", testing::FakeReply(200, R"({"data":{}})"));
  ASSERT_TRUE(run(c.words));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, c.target);
  EXPECT_EQ(requests[0].body, c.body);
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_TRUE(requests[0].hasHeader("idempotency-key"));
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ProvisionBodyTest,
    ::testing::Values(BodyCase{"QuoteWithoutInput",
                               {"quote", "cloudflare.worker"},
                               "/v1/provisioning/quotes",
                               R"({"capability_id":"cloudflare.worker","input":{}})"},
                      BodyCase{"QuoteKeepsArrayInputAndBlanks",
                               {"quote", "cap", "--input", " [1, \"a\"]\n"},
                               "/v1/provisioning/quotes",
                               "{\"capability_id\":\"cap\",\"input\": [1, \"a\"]\n}"},
                      BodyCase{"QuoteIdIsJsonString",
                               {"quote", "a\"b<\x01\xc3\xa9"},
                               "/v1/provisioning/quotes",
                               "{\"capability_id\":\"a\\\"b\\u003c\\u0001\xc3\xa9\",\"input\":{}}"},
                      BodyCase{"SecondWordIsAlwaysTheId",
                               {"quote", "--input", "{\"a\":1}"},
                               "/v1/provisioning/quotes",
                               R"({"capability_id":"--input","input":{}})"},
                      BodyCase{"CreateWithoutConfirm",
                               {"create", "--quote", "quote_1"},
                               "/v1/provisioning/jobs",
                               R"({"quote_id":"quote_1","confirm":false})"},
                      BodyCase{"CreateWithConfirm",
                               {"create", "--confirm", "--quote=quote 2\t"},
                               "/v1/provisioning/jobs",
                               "{\"quote_id\":\"quote 2\\t\",\"confirm\":true}"},
                      BodyCase{"ResumeAcceptsTosAlone",
                               {"resume", "job_1", "--accept-provider-tos"},
                               "/v1/provisioning/jobs/job_1/resume",
                               R"({"input":{"accept_provider_tos":true}})"},
                      BodyCase{"ResumeAddsTosToObject",
                               {"resume", "job_1", "--input",
                                R"({"zone":"eu","accept_provider_tos":false,"n":1.50})",
                                "--accept-provider-tos"},
                               "/v1/provisioning/jobs/job_1/resume",
                               R"({"input":{"accept_provider_tos":true,"n":1.5,"zone":"eu"}})"},
                      BodyCase{"ResumeWithNull",
                               {"resume", "job_1", "--input", "null"},
                               "/v1/provisioning/jobs/job_1/resume",
                               R"({"input":null})"},
                      BodyCase{"ResumeWithNullAndTos",
                               {"resume", "job_1", "--input", "null", "--accept-provider-tos"},
                               "/v1/provisioning/jobs/job_1/resume",
                               R"({"input":{"accept_provider_tos":true}})"},
                      BodyCase{"ResumeWithoutInputAndEscapedLookingId",
                               {"resume", "j%2Fx"},
                               "/v1/provisioning/jobs/j%2Fx/resume",
                               R"({"input":{}})"}),
    [](const auto& test) { return std::string(test.param.name); });

// One usage row: the words and the exact error message that must come back.
struct UsageCase {
  const char* name;
  Words words;
  const char* error;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ProvisionUsageTest : public ProvisionTest, public ::testing::WithParamInterface<UsageCase> {};

// A usage error must leave no request recorded and nothing on stdout, so input validation has to
// run before any network call.
TEST_P(ProvisionUsageTest, FailsBeforeAnyRequest) {
  const UsageCase& c = GetParam();
  auto status = run(c.words);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), c.error);
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

// Subcommand names match case-sensitively, so "Quote" is unknown. A --quote with no word after it
// counts as missing, and blank input is not valid JSON. Resume demands an object, so both an array
// and broken JSON get the object message rather than the valid-JSON one.
INSTANTIATE_TEST_SUITE_P(
    Usage, ProvisionUsageTest,
    ::testing::Values(
        UsageCase{"QuoteWithoutId",
                  {"quote"},
                  "usage: orvanta provision quote <capability-id> --input '{...}' [--json]"},
        UsageCase{
            "QuoteBadInput", {"quote", "cap", "--input", "{\"a\":"}, "--input must be valid JSON"},
        UsageCase{
            "QuoteBlankInput", {"quote", "cap", "--input", " "}, "--input must be valid JSON"},
        UsageCase{"CreateWithoutQuote",
                  {"create", "--confirm"},
                  "usage: orvanta provision create --quote <quote-id> --confirm [--wait] [--json]"},
        UsageCase{"CreateQuoteAsLastWord",
                  {"create", "--quote"},
                  "usage: orvanta provision create --quote <quote-id> --confirm [--wait] [--json]"},
        UsageCase{"ServiceWithoutId",
                  {"service"},
                  "usage: orvanta provision service <capability-id> --input '{...}' --confirm "
                  "[--wait] [--json]"},
        UsageCase{
            "ServiceBadInput", {"service", "cap", "--input", "nope"}, "--input must be valid JSON"},
        UsageCase{"ResumeWithoutId",
                  {"resume"},
                  "usage: orvanta provision resume <job-id> [--input '{...}'] "
                  "[--accept-provider-tos] [--wait] [--json]"},
        UsageCase{"ResumeWithList",
                  {"resume", "job_1", "--input", "[1]"},
                  "--input must be a JSON object"},
        UsageCase{"ResumeWithBrokenJson",
                  {"resume", "job_1", "--input", "{"},
                  "--input must be a JSON object"},
        UsageCase{"JobWithoutId", {"job"}, "usage: orvanta provision job <job-id> [--json]"},
        UsageCase{"UnknownWord",
                  {"Quote", "cap"},
                  "usage: orvanta provision <quote|create|service|resume|jobs|job>"}),
    [](const auto& test) { return std::string(test.param.name); });

// Service with --wait posts the quote, creates a job from the returned quote id, then polls the
// job until it reaches a final status. The list of poll replies answers in order: queued first,
// then succeeded.
TEST_F(ProvisionTest, ServiceWaitRunsQuoteJobAndPolls) {
  platform.on("POST", "/v1/provisioning/quotes",
              testing::FakeReply(200, R"({"data":{"id":"quote_1","cost_credits":3}})"));
  platform.on("POST", "/v1/provisioning/jobs", testing::FakeReply(200, jobQueued));
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              std::vector<testing::FakeReply>{testing::FakeReply(200, jobQueued),
                                              testing::FakeReply(200, jobSucceeded)});

  ASSERT_TRUE(run(
      {"service", "cloudflare.worker", "--input", R"({"name":"site"})", "--confirm", "--wait"}));

  // The two POSTs come first and in this order, followed by exactly one GET per poll.
  EXPECT_EQ(targets(), (std::vector<std::string>{
                           "POST /v1/provisioning/quotes", "POST /v1/provisioning/jobs",
                           "GET /v1/provisioning/jobs/job_1", "GET /v1/provisioning/jobs/job_1"}));
  auto requests = platform.requests();
  EXPECT_EQ(requests[0].body, R"({"capability_id":"cloudflare.worker","input":{"name":"site"}})");
  // The job body uses the quote id from the first reply, and --confirm becomes confirm:true.
  EXPECT_EQ(requests[1].body, R"({"quote_id":"quote_1","confirm":true})");
  // Each POST carries its own idempotency key, and the GET polls carry none.
  EXPECT_NE(requests[0].header("idempotency-key"), requests[1].header("idempotency-key"));
  EXPECT_FALSE(requests[2].hasHeader("idempotency-key"));
  // Only the final reply is rendered to stdout, while each pending poll reports its status on
  // stderr.
  EXPECT_EQ(out(), jobSucceededText);
  EXPECT_EQ(err(), "tarvel: job job_1 is queued\n");
  // One sleep of the default 2-second interval lies between the two polls.
  EXPECT_EQ(clock.slept(), 2s);
}

// When the quote reply has no id, service stops with an error and never posts a job.
TEST_F(ProvisionTest, ServiceStopsWithoutQuoteID) {
  platform.on("POST", "/v1/provisioning/quotes",
              testing::FakeReply(200, R"({"data":{"status":"open"}})"));
  auto status = run({"service", "cap", "--confirm"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "response did not include quote id");
  EXPECT_EQ(platform.requestCount(), 1u);
}

// With --wait and no job id in the reply, the command fails before polling and prints nothing.
TEST_F(ProvisionTest, CreateWaitStopsWithoutJobID) {
  platform.on("POST", "/v1/provisioning/jobs",
              testing::FakeReply(200, R"({"data":{"status":"queued"}})"));
  auto status = run({"create", "--quote", "quote_1", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "response did not include job id");
  EXPECT_EQ(platform.requestCount(), 1u);
  EXPECT_EQ(out(), "");
}

// Without --wait the create reply is rendered once and no poll is made.
TEST_F(ProvisionTest, CreatePrintsTheJobWithoutWait) {
  platform.on("POST", "/v1/provisioning/jobs", testing::FakeReply(200, jobQueued));
  ASSERT_TRUE(run({"create", "--quote", "quote_1", "--confirm"}));
  EXPECT_EQ(out(),
            "Provisioning job started\n  job: job_1\n  status: queued\nNext:\n"
            "  orvanta provision job job_1\n");
}

// After the resume POST, the --wait flag adds a single GET for job_1, which already reports
// succeeded.
TEST_F(ProvisionTest, ResumeWaitPollsTheTypedID) {
  platform.on("POST", "/v1/provisioning/jobs/job_1/resume", testing::FakeReply(200, jobQueued));
  platform.on("GET", "/v1/provisioning/jobs/job_1", testing::FakeReply(200, jobSucceeded));
  ASSERT_TRUE(run({"resume", "job_1", "--accept-provider-tos", "--wait"}));
  EXPECT_EQ(targets(), (std::vector<std::string>{"POST /v1/provisioning/jobs/job_1/resume",
                                                 "GET /v1/provisioning/jobs/job_1"}));
  EXPECT_EQ(out(), jobSucceededText);
}

// With --json the job reply is printed byte for byte, surrounding blanks included, plus a newline.
// Running jobs again without --json renders the empty list's message instead.
TEST_F(ProvisionTest, JobAndJobsWithJSONPrintTheReplyUnchanged) {
  const std::string job = " {\"data\":{\"id\":\"job_1\"}} ";
  const std::string jobs = "{\"data\":[ ]}";
  platform.on("GET", "/v1/provisioning/jobs/job_1", testing::FakeReply(200, job));
  platform.on("GET", "/v1/provisioning/jobs", testing::FakeReply(200, jobs));
  ASSERT_TRUE(run({"job", "job_1", "--json"}));
  ASSERT_TRUE(run({"jobs", "--json"}));
  ASSERT_TRUE(run({"jobs"}));
  EXPECT_EQ(out(), job + "\n" + jobs + "\nNo provisioning jobs.\n");
}

// A non-success status becomes an error that quotes the status and the body with its trailing
// newline removed. Nothing is printed to stdout.
TEST_F(ProvisionTest, RequestErrorsAreReturnedUnchanged) {
  platform.on("GET", "/v1/provisioning/jobs/job_9", testing::FakeReply(404, "not found\n"));
  auto status = run({"job", "job_9"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "request failed with status 404: not found");
  EXPECT_EQ(out(), "");
}

// ---- the wait loop ----

struct WaitCase {
  // One wait-loop row: the replies served to successive polls, the flags passed to waitForJob, and
  // the expected outcome.
  const char* name;
  std::vector<testing::FakeReply> replies;  // the last one repeats
  Words flags;
  const char* error;  // "" for success
  // Expected number of GET polls recorded.
  std::size_t polls;
  // Expected number of progress lines on stderr.
  std::size_t progressLines;
  // Total time slept on the fake clock across the whole wait.
  Duration slept;
  // Whether anything reached stdout, which shows whether the last reply was rendered.
  bool printsLastReply;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitForJobTest : public ProvisionTest, public ::testing::WithParamInterface<WaitCase> {};

// Calls waitForJob directly with job_1, so only the GET polls are recorded.
TEST_P(WaitForJobTest, EndsAsTheStatusSays) {
  const WaitCase& c = GetParam();
  platform.on("GET", "/v1/provisioning/jobs/job_1", c.replies);
  auto status = waitForJob(ctx, "job_1", c.flags);
  // An empty expected error means the wait must succeed. Otherwise the message must match exactly.
  if (std::string(c.error).empty()) {
    EXPECT_TRUE(status) << status.error().message();
  } else {
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.error);
  }
  EXPECT_EQ(platform.requestCount(), c.polls);
  std::string progress;  // every pending reply of the table says "running"
  for (std::size_t i = 0; i < c.progressLines; ++i) progress += "tarvel: job job_1 is running\n";
  EXPECT_EQ(err(), progress);
  EXPECT_EQ(clock.slept(), c.slept);
  // Only presence is checked here, because the rendered text is covered by the output tests.
  EXPECT_EQ(!out().empty(), c.printsLastReply);
}

// Every row has one progress line per sleep, and the final poll that ends the wait prints none.
// action_required ends the wait as a success, and failed returns an error but still renders the
// reply. Status matching is case-sensitive, so "Running" is not treated as pending and ends the
// wait at once. A missing status or a status of the wrong type fails without rendering. A request
// error in mid-wait stops at that poll, and a timeout still renders the last reply.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WaitForJobTest,
    ::testing::Values(
        WaitCase{
            "SucceededAtOnce", {testing::FakeReply(200, jobSucceeded)}, {}, "", 1, 0, 0s, true},
        WaitCase{"RunningThenSucceeded",
                 {testing::FakeReply(200, jobRunning), testing::FakeReply(200, jobRunning),
                  testing::FakeReply(200, jobSucceeded)},
                 {"--interval", "250ms"},
                 "",
                 3,
                 2,
                 500ms,
                 true},
        WaitCase{"Failed",
                 {testing::FakeReply(200, jobRunning),
                  testing::FakeReply(200, R"({"data":{"id":"job_1","status":"failed"}})")},
                 {},
                 "provisioning job job_1 failed",
                 2,
                 1,
                 2s,
                 true},
        WaitCase{"ActionRequiredSucceeds",
                 {testing::FakeReply(200, R"({"data":{"id":"job_1","status":"action_required"}})")},
                 {},
                 "",
                 1,
                 0,
                 0s,
                 true},
        WaitCase{"CapitalisedRunningEndsTheWait",
                 {testing::FakeReply(200, R"({"data":{"id":"job_1","status":"Running"}})")},
                 {},
                 "",
                 1,
                 0,
                 0s,
                 true},
        WaitCase{"NoStatus",
                 {testing::FakeReply(200, R"({"data":{"id":"job_1"}})")},
                 {},
                 "response did not include job status",
                 1,
                 0,
                 0s,
                 false},
        WaitCase{"StatusOfWrongType",
                 {testing::FakeReply(200, R"({"data":{"status":1}})")},
                 {},
                 "json: cannot decode response data",
                 1,
                 0,
                 0s,
                 false},
        WaitCase{"RequestError",
                 {testing::FakeReply(200, jobRunning), testing::FakeReply(500, " boom ")},
                 {},
                 "request failed with status 500: boom",
                 2,
                 1,
                 2s,
                 false},
        // Polls at 0, 5 and 10 seconds are within the deadline; the one at 15 is past it.
        WaitCase{"TimesOutExactlyAfterTheDeadline",
                 {testing::FakeReply(200, jobRunning)},
                 {"--timeout", "10s", "--interval", "5s"},
                 "timed out waiting for provisioning job job_1",
                 4,
                 3,
                 15s,
                 true},
        // An unusable time-out falls back to 10 minutes: polls at 0..10 minutes, then 11.
        WaitCase{"UnusableTimeoutMeansTenMinutes",
                 {testing::FakeReply(200, jobRunning)},
                 {"--timeout", "0s", "--interval", "1m"},
                 "timed out waiting for provisioning job job_1",
                 12,
                 11,
                 11min,
                 true},
        // The default interval is 2 seconds: polls at 0, 2 and 4.
        WaitCase{"DefaultIntervalIsTwoSeconds",
                 {testing::FakeReply(200, jobRunning)},
                 {"--timeout=3s", "--interval", "-1s"},
                 "timed out waiting for provisioning job job_1",
                 3,
                 2,
                 4s,
                 true}),
    [](const auto& test) { return std::string(test.param.name); });

// With a 3-second timeout and the default 2-second interval, polls at 0, 2 and 4 seconds see
// queued, running and running. The first two report progress, and the third is past the deadline.
TEST_F(ProvisionTest, WaitProgressAndTimeoutOutputWithJSON) {
  const std::string running = R"({"data":{"id":"job_1","status":"running"}})";
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              std::vector<testing::FakeReply>{testing::FakeReply(200, jobQueued),
                                              testing::FakeReply(200, running)});
  auto status = waitForJob(ctx, "job_1", Words{"--json", "--timeout", "3s"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "timed out waiting for provisioning job job_1");
  EXPECT_EQ(err(), "tarvel: job job_1 is queued\ntarvel: job job_1 is running\n");
  // On timeout with --json, the last reply is printed raw rather than rendered.
  EXPECT_EQ(out(), running + "\n");
}

// With --json, replies from earlier polls are not printed. Only the final reply reaches stdout,
// and the pending one appears only as a stderr progress line.
TEST_F(ProvisionTest, WaitWithJSONPrintsOnlyTheFinalReply) {
  platform.on("POST", "/v1/provisioning/jobs", testing::FakeReply(200, jobQueued));
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              std::vector<testing::FakeReply>{testing::FakeReply(200, jobRunning),
                                              testing::FakeReply(200, jobSucceeded)});
  ASSERT_TRUE(run({"create", "--quote", "quote_1", "--wait", "--json"}));
  EXPECT_EQ(out(), std::string(jobSucceeded) + "\n");
  EXPECT_EQ(err(), "tarvel: job job_1 is running\n");
}

TEST(ProvisionRepliesTest, IDAndStatusReaders) {
  // The readers match member names in any letter case.
  EXPECT_EQ(*quoteIDFromResponse(R"({"Data":{"Id":"q1"}})"), "q1");
  // The status reader checks only the member it reads, so an id of the wrong type does not stop
  // it.
  EXPECT_EQ(*jobStatusFromResponse(R"({"data":{"status":"queued","id":5}})"), "queued");
  // A top-level null and a null data member both count as a missing id.
  EXPECT_EQ(jobIDFromResponse("null").error().message(), "response did not include job id");
  EXPECT_EQ(jobIDFromResponse(R"({"data":null})").error().message(),
            "response did not include job id");
  // Text that is not JSON fails with a different error from a missing id, so parse failures stay
  // distinguishable.
  EXPECT_FALSE(jobIDFromResponse("not json"));
  EXPECT_NE(jobIDFromResponse("not json").error().message(), "response did not include job id");
  // A data member that is a string, or a top-level array, also fails.
  EXPECT_FALSE(jobIDFromResponse(R"({"data":"job_1"})"));
  EXPECT_FALSE(jobIDFromResponse("[]"));
}

// The resume body builder must keep an input 9000 objects deep whole. In the expected body, the
// added accept_provider_tos key sorts after "a" inside the outermost object.
TEST(ProvisionResumeBodyTest, DeeplyNestedInputIsSentWhole) {
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(static_cast<std::size_t>(depth), '}');
  };
  auto body = provisioningResumeBody(Words{"--input", nested(9000), "--accept-provider-tos"});
  ASSERT_TRUE(body) << body.error().message();
  const std::string expected =
      "{\"input\":{\"a\":" + nested(8999) + ",\"accept_provider_tos\":true}}";
  // EXPECT_TRUE on the comparison keeps a failure from printing both very long strings.
  EXPECT_TRUE(*body == expected);
}

// The catalog record's Path starts with "tarvel" while Usage starts with "orvanta", and both forms
// are pinned for the parent and for every child. The children come in a fixed order, and each
// child's usage begins with its own subcommand name followed by a space.
TEST(ProvisionCatalogTest, RecordsOfProvision) {
  commandSpec spec = provisionCommandSpec();
  EXPECT_EQ(spec.Name, "provision");
  EXPECT_EQ(spec.Path, (std::vector<std::string>{"tarvel", "provision"}));
  EXPECT_EQ(spec.Summary, "Quote, confirm, and monitor cloud provisioning jobs.");
  EXPECT_EQ(spec.Usage, "orvanta provision <quote|create|service|resume|jobs|job>");
  EXPECT_EQ(spec.Category, "provisioning");
  EXPECT_TRUE(spec.Flags.empty());
  std::vector<std::string> names;
  for (const auto& child : spec.Children) {
    names.push_back(child.Name);
    EXPECT_EQ(child.Path, (std::vector<std::string>{"tarvel", "provision", child.Name}));
    EXPECT_TRUE(child.Category.empty());
    EXPECT_EQ(child.Usage.rfind("orvanta provision " + child.Name + " ", 0), 0u) << child.Usage;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"quote", "create", "service", "resume", "jobs", "job"}));
  // Index 3 is resume in the order checked above.
  EXPECT_EQ(spec.Children[3].Summary, "Resume an action-required job.");
}

}  // namespace
}  // namespace orvanta::cli
