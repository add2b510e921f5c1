/*
 * Checks the provisioning renderers against literal reply bodies. A parameterised table feeds
 * formatProvisioningResponse one body per row and compares the whole optional result, where
 * nullopt means the body was not recognised as a quote, job or resource. Separate tests pin the
 * jobs and resources list formatters, whose padded columns and empty-list messages are compared
 * byte for byte. The print functions are run through a CapturedConsole so that stdout and stderr
 * can be checked apart.
 */
#include "internal/cli/tools/provision_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "internal/testsupport/captured_console.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;

// One row of the recognition table: name labels the generated test and its failure output, body is
// the raw reply text, and text is the exact rendering expected.
struct RecognitionCase {
  const char* name;
  const char* body;
  std::optional<std::string> text;  // nullopt: not recognised
};

// gtest finds this overload by argument-dependent lookup, so a failing row is reported by its name
// instead of as a byte dump of the struct.
void PrintTo(const RecognitionCase& c, std::ostream* os) { *os << c.name; }

class ProvisioningResponseTest : public ::testing::TestWithParam<RecognitionCase> {};

// Comparing the optional as a whole means a row fails both when recognition differs and when the
// rendered text differs.
TEST_P(ProvisioningResponseTest, RecognisesAndRenders) {
  const RecognitionCase& c = GetParam();
  EXPECT_EQ(formatProvisioningResponse(c.body), c.text);
}

// Rows show that the title follows the exact status: action_required, succeeded, running or
// queued, and failed each get their own title, while "Running" gets the plain one. Member names
// match in any letter case, values are trimmed, and metadata.deployment.url wins over
// metadata.url. A combined reply renders its job when the job has an id and falls back to the
// quote otherwise. An unprefixed id needs a quote member such as expires_at to count. Any member
// of the wrong type rejects the whole body, as do lists, scalars, null and non-JSON.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ProvisioningResponseTest,
    ::testing::Values(
        RecognitionCase{
            "ActionRequired",
            R"({"data":{"id":"job_7","capability_id":"cloudflare.worker","provider":"cloudflare",
                "status":"action_required","metadata":{"action_required":{"message":"  Accept the provider terms.  "}}}})",
            "Provisioning job needs action\n"
            "  job: job_7\n"
            "  capability: cloudflare.worker\n"
            "  provider: cloudflare\n"
            "  status: action_required\n"
            "Action required:\n"
            "  Accept the provider terms.\n"
            "Next:\n"
            "  orvanta provision resume job_7 --wait"},
        RecognitionCase{
            "SucceededWithResource",
            R"({"data":{"id":"job_1","quote_id":"quote_1","status":"succeeded","resource_id":"res_9",
                "metadata":{"deployment":{"url":" https://w.example.dev "},"url":"https://ignored"}}})",
            "Provisioning job succeeded\n"
            "  job: job_1\n"
            "  quote: quote_1\n"
            "  status: succeeded\n"
            "  resource: res_9\n"
            "  url: https://w.example.dev\n"
            "Next:\n"
            "  orvanta resources get res_9"},
        RecognitionCase{"SucceededWithoutResourceHasNoNext",
                        R"({"data":{"id":"job_1","status":"succeeded"}})",
                        "Provisioning job succeeded\n"
                        "  job: job_1\n"
                        "  status: succeeded"},
        RecognitionCase{"RunningJob", R"({"data":{"id":"job_2","status":"running"}})",
                        "Provisioning job started\n"
                        "  job: job_2\n"
                        "  status: running\n"
                        "Next:\n"
                        "  orvanta provision job job_2"},
        RecognitionCase{"FailedJob",
                        R"({"data":{"id":"job_3","status":"failed","error":"no capacity"}})",
                        "Provisioning job failed\n"
                        "  job: job_3\n"
                        "  status: failed\n"
                        "  error: no capacity"},
        RecognitionCase{"CapitalisedStatusGetsPlainTitle",
                        R"({"data":{"id":"job_4","status":"Running"}})",
                        "Provisioning job\n"
                        "  job: job_4\n"
                        "  status: Running"},
        RecognitionCase{"MemberNamesIgnoreLetterCase",
                        R"({"data":{"ID":"job_5","Status":"queued"}})",
                        "Provisioning job started\n"
                        "  job: job_5\n"
                        "  status: queued\n"
                        "Next:\n"
                        "  orvanta provision job job_5"},
        RecognitionCase{
            "CombinedReplyFallsBackToQuote",
            R"({"data":{"quote":{"id":"quote_1","capability_id":"db.postgres","provider":"neon","cost_credits":5},
                "job":{"id":"j-1","status":"queued"},"requires_confirmation":false,"next":"x"}})",
            "Provisioning job started\n"
            "  job: j-1\n"
            "  quote: quote_1\n"
            "  capability: db.postgres\n"
            "  provider: neon\n"
            "  status: queued\n"
            "Next:\n"
            "  orvanta provision job j-1"},
        RecognitionCase{
            "CombinedReplyWithoutJobIsTheQuote",
            R"({"data":{"quote":{"id":"q1","cost_credits":2.5,"requires_approval":true},"job":{}}})",
            "Quote ready\n"
            "  quote: q1\n"
            "  cost: 2.5 credits\n"
            "Next:\n"
            "  orvanta provision create --quote q1 --confirm --wait"},
        RecognitionCase{"QuoteWithoutApprovalHasNoNext",
                        R"({"data":{"id":"quote_2","capability_id":"sandbox","status":"open",
                            "description":"  A sandbox server  "}})",
                        "Quote ready\n"
                        "  quote: quote_2\n"
                        "  capability: sandbox\n"
                        "  status: open\n"
                        "  cost: 0 credits\n"
                        "  description: A sandbox server"},
        RecognitionCase{"UnprefixedRecordWithExpiryIsAQuote",
                        R"({"data":{"id":"abc","expires_at":"not a time"}})",
                        "Quote ready\n"
                        "  quote: abc\n"
                        "  cost: 0 credits\n"
                        "  expires: not a time"},
        RecognitionCase{"Resource",
                        R"({"data":{"id":"r1","type":"worker","provider":"cloudflare","name":"site",
                            "status":"active","url":"https://site.example","metadata":{"k":1}}})",
                        "Resource\n"
                        "  resource: r1\n"
                        "  type: worker\n"
                        "  provider: cloudflare\n"
                        "  name: site\n"
                        "  status: active\n"
                        "  url: https://site.example"},
        RecognitionCase{"UnprefixedIdAloneIsNothing", R"({"data":{"id":"abc","status":"queued"}})",
                        std::nullopt},
        RecognitionCase{"WrongMemberTypeIsNothing", R"({"data":{"id":"job_1","status":7}})",
                        std::nullopt},
        RecognitionCase{"MetadataNotAnObjectIsNothing", R"({"data":{"id":"job_1","metadata":"x"}})",
                        std::nullopt},
        RecognitionCase{"ListIsNothing", R"({"data":[{"id":"job_1"}]})", std::nullopt},
        RecognitionCase{"ScalarIsNothing", R"({"data":"job_1"})", std::nullopt},
        RecognitionCase{"NullDataIsNothing", R"({"data":null})", std::nullopt},
        RecognitionCase{"NotJsonIsNothing", "job_1", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The null element still yields a row made only of padding rather than being skipped. An id wider
// than its column is followed by a single space and pushes every later column right. Missing
// members leave their cells blank.
TEST(ProvisioningListsTest, JobsTable) {
  EXPECT_EQ(formatProvisioningJobsResponse(
                R"({"data":[{"id":"job_1","status":"running","capability_id":"cloudflare.worker",
                    "provider":"cloudflare"},null,
                   {"id":"job_2_with_an_identifier_longer_than_30","status":"succeeded","resource_id":"res_1"}]})"),
            std::string("JOB                            STATUS           CAPABILITY                "
                        "   PROVIDER         RESOURCE\n"
                        "job_1                          running          cloudflare.worker         "
                        "   cloudflare       \n"
                        "                                                                          "
                        "                    \n"
                        "job_2_with_an_identifier_longer_than_30 succeeded                         "
                        "                             res_1"));
  // An empty list is recognised and gets a fixed message, not an empty table.
  EXPECT_EQ(formatProvisioningJobsResponse(R"({"data":[]})"), "No provisioning jobs.");
  // A single object is not a jobs list, so this formatter declines it even though the id looks
  // like a job.
  EXPECT_EQ(formatProvisioningJobsResponse(R"({"data":{"id":"job_1"}})"), std::nullopt);
  // One entry with an id of the wrong type rejects the whole list instead of rendering a blank
  // cell.
  EXPECT_EQ(formatProvisioningJobsResponse(R"({"data":[{"id":1}]})"), std::nullopt);
}

TEST(ProvisioningListsTest, ResourcesTableAndSingleResource) {
  // The same column layout as the jobs table, with a URL column last.
  EXPECT_EQ(formatResourcesResponse(
                R"({"data":[{"id":"res_1","status":"active","type":"worker","provider":"cloudflare",
                    "name":"site","url":"https://site.example"}]})"),
            std::string("RESOURCE                       STATUS       TYPE                         "
                        "PROVIDER         NAME                     URL\n"
                        "res_1                          active       worker                       "
                        "cloudflare       site                     https://site.example"));
  EXPECT_EQ(formatResourcesResponse(R"({"data":[]})"), "No resources.");
  // A single object whose id has the resource prefix is rendered as one resource, with only the
  // members it has.
  EXPECT_EQ(formatResourcesResponse(R"({"data":{"id":"res_2"}})"), "Resource\n  resource: res_2");
  // An id without that prefix is not taken for a resource.
  EXPECT_EQ(formatResourcesResponse(R"({"data":{"id":"other"}})"), std::nullopt);
  // Without a data member the body is not recognised, even though items holds an empty list.
  EXPECT_EQ(formatResourcesResponse(R"({"items":[]})"), std::nullopt);
}

TEST(ProvisioningPrintTest, JSONIsByteForByteAndUnknownShapesAreReindented) {
  // Blanks inside the body and its own trailing newline must survive in JSON mode.
  const std::string body = "{ \"data\" : {\"id\":\"job_1\",\"status\":\"queued\"} }\n";
  {
    CapturedConsole console;
    // In JSON mode the body is written unchanged and one newline is added, so the output ends with
    // two newlines here.
    printProvisioningResponse(console, body, true);
    EXPECT_EQ(console.stdoutText(), body + "\n");
  }
  {
    CapturedConsole console;
    // A shape that no renderer recognises is pretty-printed with two-space indentation instead of
    // being echoed.
    printInvokeResponse(console, R"({"data":{"x":1}})", false);
    EXPECT_EQ(console.stdoutText(), "{\n  \"data\": {\n    \"x\": 1\n  }\n}\n");
  }
  {
    CapturedConsole console;
    // Both list printers write their text plus a newline to stdout, and neither writes anything to
    // stderr.
    printResourcesResponse(console, R"({"data":[]})", false);
    printProvisioningJobsResponse(console, R"({"data":[]})", false);
    EXPECT_EQ(console.stdoutText(), "No resources.\nNo provisioning jobs.\n");
    EXPECT_EQ(console.stderrText(), "");
  }
}

}  // namespace
}  // namespace orvanta::cli
