/*
 * Tests the cloudflare command at two levels. cloudflareWorkerInput and secretFlags are checked
 * directly against expected JSON and maps. The full `cloudflare` command runs against the
 * fixture's fake platform, which records each request and replies with canned FakeReply bodies.
 * The refusal tests assert that no request reaches the platform and nothing is printed. The deploy
 * tests check the sequence of provisioning calls: quote, then job, then polls of the job when
 * --wait is given.
 */
#include "internal/cli/tools/cloudflare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/golden.h"

namespace orvanta::cli {
namespace {

using testing::FakeReply;

// This has to match deployUsageError in the command code word for word, since usage errors are
// compared against it.
const char* deployUsage =
    "usage: orvanta cloudflare workers deploy --name <worker-name> [--script-file path | "
    "--script '...'] [--wait] [--json]";

class CloudflareTest : public testing::CommandTest {
 protected:
  std::string writeFile(const std::string& name, const std::string& content) const {
    // Files are created under the fixture's own dir, and written in binary mode so invalid UTF-8
    // bytes reach the file unchanged.
    std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_F(CloudflareTest, InputWithEveryFlag) {
  const std::string script = "export default { fetch() { return new Response(\"<ok & fine>\") } }";
  const std::string file = writeFile("worker.js", script);
  // The leading space in " 2024-09-23" and the stray --wait exercise trimming and ignored words.
  // The secrets "no-equals" and "=nameless" must be dropped.
  auto input = cloudflareWorkerInput(Words{"--name",
                                           " edge-api ",
                                           "--script-file",
                                           file,
                                           "--secret",
                                           "API_TOKEN=t=1",
                                           "--secret",
                                           " EMPTY =",
                                           "--secret",
                                           "no-equals",
                                           "--secret",
                                           "=nameless",
                                           "--compatibility-date",
                                           " 2024-09-23",
                                           "--auth",
                                           " required ",
                                           "--auth-scopes",
                                           " deploy read ",
                                           "--no-workers-dev",
                                           "--wait"});
  ASSERT_TRUE(input) << input.error().message();
  // The input has no trailing newline, while the golden file ends with one.
  EXPECT_EQ(*input + "\n", testing::golden("internal/cli/tools/testdata/cloudflare_input.json"));
}

TEST_F(CloudflareTest, ScriptSources) {
  const std::string file = writeFile("w.js", "from file");
  const std::string empty = writeFile("empty.js", "");
  const std::string missing = dir / "missing.js";
  struct Case {
    Words words;
    const char* input;
  };
  const Case cases[] = {
      // The inline script wins and the file is not read (it does not exist).
      {{"--name", "w", "--script", " inline ", "--script-file", missing},
       R"({"name":"w","script":" inline ","workers_dev":true})"},
      {{"--name", "w", "--script-file", file},
       R"({"name":"w","script":"from file","workers_dev":true})"},
      {{"--name", "w", "--script", "", "--script-file=" + file},
       R"({"name":"w","script":"from file","workers_dev":true})"},
      {{"--name", "w", "--script-file", empty}, R"({"name":"w","workers_dev":true})"},
      {{"--name", "w"}, R"({"name":"w","workers_dev":true})"},
      {{"--name", "w", "--auth", "none"},
       R"({"auth_required":false,"name":"w","workers_dev":true})"},
      {{"--name", "w", "--auth-scopes", "  "}, R"({"name":"w","workers_dev":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    auto input = cloudflareWorkerInput(c.words);
    ASSERT_TRUE(input) << input.error().message();
    EXPECT_EQ(*input, c.input);
  }
}

TEST(CloudflareSecretsTest, SecretFlags) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::vector<std::string> values;
    Map secrets;
  };
  const Case cases[] = {
      {{"A=1", "B=", "C", "=x"}, Map{{"A", "1"}, {"B", ""}}},
      {{"A=1", "A=2"}, Map{{"A", "2"}}},
      {{" A = 1 "}, Map{{"A", " 1 "}}},
      {{"K=a=b"}, Map{{"K", "a=b"}}},
      {{"  =x", ""}, Map{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values));
    EXPECT_EQ(secretFlags(c.values), c.secrets);
  }
}

TEST(CloudflareAuthTest, AuthWords) {
  const std::pair<const char*, std::optional<bool>> accepted[] = {
      {"required", true}, {"tarvel", true}, {"off", false},
      {"none", false},    {"false", false}, {" ", std::nullopt},
  };
  for (const auto& [word, required] : accepted) {
    auto input = cloudflareWorkerInput(Words{"--name", "w", "--auth", word});
    ASSERT_TRUE(input) << word;
    bool has = input->find("auth_required") != std::string::npos;
    EXPECT_EQ(has, required.has_value()) << word;
    if (required) {
      EXPECT_NE(input->find(*required ? "\"auth_required\":true" : "\"auth_required\":false"),
                std::string::npos);
    }
  }
  // Matching is case-sensitive, and common yes/on words are refused.
  for (const char* word : {"REQUIRED", "None", "yes", "on"}) {
    auto input = cloudflareWorkerInput(Words{"--name", "w", "--auth", word});
    ASSERT_FALSE(input) << word;
    EXPECT_EQ(input.error().message(), "--auth must be one of required, tarvel, none");
  }
}

TEST_F(CloudflareTest, RefusalsSendNothing) {
  const std::string binary = writeFile("bin.js", "ok\xff\xfe");
  const std::string missing = dir / "missing.js";
  const std::pair<Words, std::string> cases[] = {
      {{"workers"}, deployUsage},
      {{"deploy"}, deployUsage},
      {{"workers", "list"}, deployUsage},
      {{"Workers", "deploy"}, deployUsage},
      {{"workers", "deploy"}, "--name is required"},
      {{"workers", "deploy", "--name", "  "}, "--name is required"},
      {{"workers", "deploy", "--name", "w", "--script-file", binary},
       "script file " + binary + " is not valid UTF-8 text"},
      {{"workers", "deploy", "--name", "w", "--script", "a\xc3"},
       "--script is not valid UTF-8 text"},
      {{"workers", "deploy", "--name", "w", "--script-file", missing},
       "open " + missing + ": No such file or directory"},
      {{"workers", "deploy", "--name", "w", "--auth", "maybe"},
       "--auth must be one of required, tarvel, none"},
  };
  for (const auto& [words, error] : cases) {
    SCOPED_TRACE(::testing::PrintToString(words));
    Status status = cloudflare(ctx, words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
  }
  // Every case is refused before any HTTP call, and nothing reaches stdout.
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_EQ(out(), "");
}

TEST_F(CloudflareTest, NoWordsPrintTheGroupHelp) {
  ASSERT_TRUE(cloudflare(ctx, Words{}));
  EXPECT_EQ(out(),
            "orvanta cloudflare\nDeploy Cloudflare Workers through Orvanta.\n\nUsage:\n"
            "  orvanta cloudflare workers deploy --name <worker-name> [--script-file path | "
            "--script '...'] [--wait] [--json]\n\nCommands:\n"
            "  workers        Cloudflare Workers commands.\n");
}

TEST_F(CloudflareTest, DeploysThroughAConfirmedProvisioningJob) {
  platform.on("POST", "/v1/provisioning/quotes", FakeReply(200, R"({"data":{"id":"quote_1"}})"));
  platform.on("POST", "/v1/provisioning/jobs",
              FakeReply(200, R"({"data":{"id":"job_1","status":"queued"}})"));
  const std::string done = R"({"data":{"id":"job_1","status":"succeeded"}})";
  platform.on("GET", "/v1/provisioning/jobs/job_1", FakeReply(200, done));
  // Routes: a quote, then a job that is queued, then a poll that reports succeeded, so --wait
  // stops after a single poll.
  ASSERT_TRUE(cloudflare(ctx, Words{"workers", "deploy", "--name", "w", "--script", "s", "--secret",
                                    "K=v", "--wait", "--json"}));
  auto requests = platform.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/v1/provisioning/quotes");
  // The input is embedded as a nested object rather than a string, with its keys in sorted order.
  EXPECT_EQ(requests[0].body,
            R"({"capability_id":"cloudflare.workers.deploy","input":{"name":"w","script":"s",)"
            R"("secrets":{"K":"v"},"workers_dev":true}})");
  EXPECT_EQ(requests[1].target, "/v1/provisioning/jobs");
  EXPECT_EQ(requests[1].body, R"({"quote_id":"quote_1","confirm":true})");
  EXPECT_EQ(requests[2].method, "GET");
  EXPECT_EQ(requests[2].target, "/v1/provisioning/jobs/job_1");
  // With --json, the final job reply is printed raw with a newline added.
  EXPECT_EQ(out(), done + "\n");
  EXPECT_EQ(err(), "");
}

TEST_F(CloudflareTest, WithoutWaitTheCreatedJobIsPrinted) {
  platform.on("POST", "/v1/provisioning/quotes", FakeReply(200, R"({"data":{"id":"quote_1"}})"));
  platform.on("POST", "/v1/provisioning/jobs",
              FakeReply(200, R"({"data":{"id":"job_1","status":"queued"}})"));
  // Without --wait, --timeout is still passed on but no poll happens, so only the quote and job
  // requests are sent.
  ASSERT_TRUE(cloudflare(ctx, Words{"workers", "deploy", "--name", "w", "--timeout", "5m"}));
  EXPECT_EQ(platform.requestCount(), 2u);
  EXPECT_EQ(out(),
            "Provisioning job started\n  job: job_1\n  status: queued\nNext:\n"
            "  orvanta provision job job_1\n");
}

TEST_F(CloudflareTest, TimeoutAndIntervalArePassedOn) {
  platform.on("POST", "/v1/provisioning/quotes", FakeReply(200, R"({"data":{"id":"quote_1"}})"));
  platform.on("POST", "/v1/provisioning/jobs",
              FakeReply(200, R"({"data":{"id":"job_1","status":"queued"}})"));
  // The job never leaves "running", so the wait can only end by timing out.
  platform.on("GET", "/v1/provisioning/jobs/job_1",
              FakeReply(200, R"({"data":{"id":"job_1","status":"running"}})"));
  Status status = cloudflare(
      ctx, Words{"workers", "deploy", "--name", "w", "--wait", "--timeout", "5m", "--interval=1m"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "timed out waiting for provisioning job job_1");
  // Polls at 0, 1, ..., 6 minutes: the one after the five-minute deadline ends the wait.
  EXPECT_EQ(platform.requestCount(), 2u + 7u);
}

}  // namespace
}  // namespace orvanta::cli
