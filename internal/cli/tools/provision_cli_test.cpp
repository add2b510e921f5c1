// The provisioning and credit commands through the dispatcher, against the in-memory platform.
#include <gtest/gtest.h>

#include <string>

#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using orvanta::testing::FakeReply;

// Builds a reply that sets only its body; the other FakeReply members keep their defaults.
FakeReply ok(std::string body) {
  FakeReply reply;
  reply.body = std::move(body);
  return reply;
}

class ProvisionCLITest : public testing::CommandTest {};

// Bare group commands print their help and exit 0 without any platform request; the command list
// follows the order of each group table.
TEST_F(ProvisionCLITest, GroupsWithoutSubcommandPrintTheirHelp) {
  auto provision = runCommand({"provision"});
  EXPECT_EQ(provision.exitStatus, 0);
  EXPECT_EQ(provision.stdoutText,
            "orvanta provision\n"
            "Quote, confirm, and monitor cloud provisioning jobs.\n"
            "\n"
            "Usage:\n"
            "  orvanta provision <quote|create|service|resume|jobs|job>\n"
            "\n"
            "Commands:\n"
            "  quote          Create a quote.\n"
            "  create         Confirm a quote.\n"
            "  service        Quote and create a service in one command.\n"
            "  resume         Resume an action-required job.\n"
            "  jobs           List jobs.\n"
            "  job            Get one job.\n");
  auto credits = runCommand({"credits"});
  EXPECT_EQ(credits.exitStatus, 0);
  EXPECT_EQ(credits.stdoutText,
            "orvanta credits\n"
            "Check balance, ledger, and top up credits.\n"
            "\n"
            "Usage:\n"
            "  orvanta credits <balance|ledger|topup>\n"
            "\n"
            "Commands:\n"
            "  balance        Show balance.\n"
            "  ledger         List ledger entries.\n"
            "  topup          Create a checkout session.\n");
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ProvisionCLITest, JSONHelpOfResources) {
  auto outcome = runCommand({"help", "resources", "--json"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.stdoutText,
            "{\n"
            "  \"name\": \"resources\",\n"
            "  \"path\": [\n"
            "    \"orvanta\",\n"
            "    \"resources\"\n"
            "  ],\n"
            "  \"summary\": \"List or inspect provisioned resources.\",\n"
            "  \"usage\": \"orvanta resources [list|get]\",\n"
            "  \"category\": \"provisioning\",\n"
            "  \"children\": [\n"
            "    {\n"
            "      \"name\": \"list\",\n"
            "      \"path\": [\n"
            "        \"orvanta\",\n"
            "        \"resources\",\n"
            "        \"list\"\n"
            "      ],\n"
            "      \"summary\": \"List resources.\",\n"
            "      \"usage\": \"orvanta resources list [--json]\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"get\",\n"
            "      \"path\": [\n"
            "        \"orvanta\",\n"
            "        \"resources\",\n"
            "        \"get\"\n"
            "      ],\n"
            "      \"summary\": \"Get one resource.\",\n"
            "      \"usage\": \"orvanta resources get \\u003cresource-id\\u003e [--json]\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

// --credits with no value fails before any request is sent: exit 1, nothing on stdout, and the
// usage line, prefixed with orvanta:, on stderr.
TEST_F(ProvisionCLITest, TopupWithoutAmountFailsWithUsage) {
  auto outcome = runCommand({"credits", "topup", "--credits"});
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.stdoutText, "");
  EXPECT_EQ(outcome.stderrText, "orvanta: usage: orvanta credits topup --credits 100 [--json]\n");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Trace: the quote POST returns quote_1, and the job POST uses it and returns job_1. Two polls of
// job_1 then see running and then succeeded, for four requests in all.
TEST_F(ProvisionCLITest, ServiceWaitUntilSucceeded) {
  platform.on("POST", "/v1/provisioning/quotes", ok(R"({"data":{"id":"quote_1"}})"));
  platform.on("POST", "/v1/provisioning/jobs", ok(R"({"data":{"id":"job_1","status":"queued"}})"));
  // Two replies on one route are served one per poll, in order. The first yields the single
  // progress line, and the second ends the wait.
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              {ok(R"({"data":{"id":"job_1","status":"running"}})"),
               ok(R"({"data":{"id":"job_1","status":"succeeded","resource_id":"res_1"}})")});
  // --interval 1ms keeps the wait short; otherwise the default is 2s between polls.
  auto outcome = runCommand({"provision", "service", "cloudflare.worker", "--input",
                             R"({"name":"site"})", "--confirm", "--wait", "--interval", "1ms"});
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.stderrText;
  EXPECT_EQ(outcome.stderrText, "tarvel: job job_1 is running\n");
  // Only the final poll reply is printed; the job creation reply is not shown because --wait was
  // given.
  EXPECT_EQ(outcome.stdoutText,
            "Provisioning job succeeded\n"
            "  job: job_1\n"
            "  status: succeeded\n"
            "  resource: res_1\n"
            "Next:\n"
            "  orvanta resources get res_1\n");
  EXPECT_EQ(platform.requestCount(), 4u);
}

TEST_F(ProvisionCLITest, FailedJobPrintsTheReplyThenTheError) {
  const std::string failed = R"({"data":{"id":"job_1","status":"failed","error":"quota"}})";
  // The GET route is set up before the POST. The first poll already sees failed, so no progress
  // line appears.
  platform.on("GET", "/v1/provisioning/jobs/job_1", ok(failed));
  platform.on("POST", "/v1/provisioning/jobs", ok(R"({"data":{"id":"job_1","status":"queued"}})"));
  auto outcome = runCommand({"provision", "create", "--quote", "q", "--wait", "--json"});
  EXPECT_EQ(outcome.exitStatus, 1);
  // With --json the failed reply is printed raw with one trailing newline, the error goes to
  // stderr, and the exit status is 1.
  EXPECT_EQ(outcome.stdoutText, failed + "\n");
  EXPECT_EQ(outcome.stderrText, "orvanta: provisioning job job_1 failed\n");
}

}  // namespace
}  // namespace orvanta::cli
