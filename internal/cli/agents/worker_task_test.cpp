/*
 * Drives executeCLIWorkerJob end to end for command jobs and local-endpoint jobs, and checks what
 * the worker posts back to a fake platform. The command fixture runs real shell commands: the job
 * input goes to stdin, and stdout and stderr are read back. The endpoint fixture starts two
 * loopback servers, one for the platform and one for the model endpoint. Each test registers
 * replies, runs the single leased job j1/l1, then reads the platform's last request to see whether
 * the job completed or failed, and with what output and usage. The /proc helpers confirm that a
 * timed-out command leaves no live process in its group.
 */
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "internal/cli/agents/worker.h"
#include "internal/support/cancellation.h"
#include "internal/support/text.h"
#include "internal/support/unique_dir.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/fake_platform.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;
using testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Usage body expected when the job reports nothing of its own; its keys are in sorted order, as in
// every posted body these tests compare.
constexpr const char* noUsage = R"({"pricing_unit":"compute_second","runtime_seconds":0})";

// Builds the one leased job every test runs; the ids j1 and l1 are what the platform routes and
// the expected lease_id members rely on.
cliWorkerJob job(JSON input) {
  cliWorkerJob leased;
  leased.ID = "j1";
  leased.LeaseID = "l1";
  leased.Input = std::move(input);
  return leased;
}

// The processes of a process group that still run (zombies do not count).
std::vector<std::string> runningMembersOf(const std::string& group) {
  std::vector<std::string> members;
  // If /proc cannot be opened, the list comes back empty, which groupEndsSoon then takes as an
  // ended group.
  UniqueDir proc(::opendir("/proc"));
  if (!proc.valid()) return members;
  while (dirent* entry = ::readdir(proc.get())) {
    std::string pid = entry->d_name;
    // Only all-digit names are processes; entries such as "self" are skipped.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // The process name sits in parentheses and may itself hold spaces or ')', so the last ')'
    // marks where the fixed fields begin.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    // After the name: state, parent, process group.
    std::vector<std::string> fields = splitFields(text.substr(close + 1));
    // Fields 0 and 2 are the state letter and the group id; a process that vanished between
    // readdir and open fails getline above and is skipped.
    if (fields.size() > 2 && fields[2] == group && fields[0] != "Z") members.push_back(pid);
  }
  return members;
}

bool groupEndsSoon(const std::string& group) {
  // Polls up to 3000 times at 10 ms, about 30 s, so a killed group has time to be reaped before
  // the test gives up.
  for (int i = 0; i < 3000; ++i) {
    if (runningMembersOf(group).empty()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class WorkerCommandTaskTest : public testing::CommandTest {
 protected:
  // The platform accepts the job j1's result.
  void acceptCompletion() {
    platform.on("POST", "/v1/worker-jobs/j1/complete", FakeReply(200, "{}"));
  }
  void acceptFailure() { platform.on("POST", "/v1/worker-jobs/j1/fail", FakeReply(200, "{}")); }
  // Runs the command kind with a cancellation that never fires, so only the task deadline can stop
  // it.
  Status run(const std::string& command, JSON input = JSON::object()) {
    workerRunConfig config;
    config.Kind = "command";
    config.Command = command;
    return executeCLIWorkerJob(ctx, Cancellation::never(clock), job(std::move(input)),
                               cliWorkerOffer{}, config);
  }
  std::string lastCall() const {
    auto requests = platform.requests();
    return requests.empty() ? "<none>" : requests.back().target + " " + requests.back().body;
  }
};

TEST_F(WorkerCommandTaskTest, ACommandThatNeverReadsItsInputStillCompletes) {
  acceptCompletion();
  JSON input = JSON::object();
  // A 1 << 20 = 1048576-byte input, larger than a typical pipe buffer, so a worker that blocked
  // writing stdin to a command that never reads it would hang here.
  input["blob"] = std::string(1 << 20, 'x');
  ASSERT_TRUE(run(R"(echo '{"ok":true}')", input));
  // Stdout that parses as JSON becomes the output as it is.
  EXPECT_EQ(lastCall(), R"(/v1/worker-jobs/j1/complete {"lease_id":"l1","output":{"ok":true},)"
                        R"("usage":)" +
                            std::string(noUsage) + "}");
}

TEST_F(WorkerCommandTaskTest, OutputAndInputFlowAtOnce) {
  acceptCompletion();
  JSON input = JSON::object();
  input["blob"] = std::string(200000, 'x');
  // 200 KB out before reading a byte: feeding all input first would deadlock.
  Status status = run("head -c 200000 /dev/zero | tr '\\0' a; wc -c", input);
  ASSERT_TRUE(status) << status.error().message();
  auto body = parseJSON(platform.requests().back().body);
  ASSERT_TRUE(body);
  // Stdout that is not JSON is wrapped under "stdout", with the command's bytes unchanged.
  std::string out = (*body)["output"]["stdout"].get<std::string>();
  // The a's, then wc's count of the input: {"blob":"..."} is 11 bytes more than the blob.
  EXPECT_EQ(out, std::string(200000, 'a') + "200011");
}

TEST_F(WorkerCommandTaskTest, TheDeadlineEndsTheJobAndTheWholeGroup) {
  acceptFailure();
  // Long enough for a busy machine to start the shell and write the file.
  env.set("TARVEL_WORKER_TASK_TIMEOUT", "3s");
  // One tail is a foreground sleep. The other is a backgrounded sleep that outlives the shell and
  // inherits its output. Either way the job waits for the deadline, and only killing the whole
  // group ends the sleep.
  int round = 0;
  for (const char* tail : {"sleep 30", "sleep 30 &"}) {
    SCOPED_TRACE(tail);
    std::string groupFile = dir / ("group" + std::to_string(++round));
    platform.clearRequests();
    auto start = std::chrono::steady_clock::now();
    // $$ is the shell's pid; the test uses it as the group id, which holds when the worker starts
    // the shell as the leader of a new process group.
    Status status = run("echo $$ > " + shellQuote(groupFile) + "; " + tail);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(status);
    // The text after "3s: " is the command's stderr, empty here.
    EXPECT_EQ(status.error().message(), "command timed out after 3s: ");
    EXPECT_LT(took, 20s);  // not the 30 s of the sleep
    EXPECT_EQ(lastCall(), R"(/v1/worker-jobs/j1/fail {"error":"command timed out after 3s: ",)"
                          R"("lease_id":"l1","usage":)" +
                              std::string(noUsage) + "}");
    std::string group;
    std::ifstream(groupFile) >> group;
    // An empty file means the shell was killed before its echo ran.
    ASSERT_FALSE(group.empty());
    EXPECT_TRUE(groupEndsSoon(group))
        << "left running: " << ::testing::PrintToString(runningMembersOf(group));
  }
}

TEST_F(WorkerCommandTaskTest, RunawayOutputIsCutAndSaysSo) {
  acceptFailure();
  // One byte more than 52428800 (50 × 1024 × 1024), the stdout ceiling.
  Status flood = run("head -c 52428801 /dev/zero");
  ASSERT_FALSE(flood);
  EXPECT_EQ(flood.error().message(), "command output is larger than 52428800 bytes");
  EXPECT_THAT(lastCall(), StartsWith("/v1/worker-jobs/j1/fail "));

  // Stderr is capped on its own: of the 100000 e's, only the first 65536 reach the error message,
  // followed by the cut marker.
  Status noisy = run("head -c 100000 /dev/zero | tr '\\0' e >&2; exit 2");
  ASSERT_FALSE(noisy);
  EXPECT_EQ(noisy.error().message(),
            "exit status 2: " + std::string(65536, 'e') + " [stderr cut at 65536 bytes]");
}

// The platform and a local model endpoint, both real loopback servers.
class WorkerEndpointTest : public testing::LoopbackCommandTest {
 protected:
  // Both outcomes are accepted up front, so each test only has to script the local endpoint.
  WorkerEndpointTest() {
    platform.on("POST", "/v1/worker-jobs/j1/complete", FakeReply(200, "{}"));
    platform.on("POST", "/v1/worker-jobs/j1/fail", FakeReply(200, "{}"));
  }
  // An empty upstream model leaves the input's own model in place.
  workerRunConfig config(const char* kind, std::string upstreamModel = "") const {
    workerRunConfig settings;
    settings.Kind = kind;
    settings.Endpoint = local.baseURL() + "/v1/chat/completions";
    settings.UpstreamModel = std::move(upstreamModel);
    return settings;
  }
  Status run(const workerRunConfig& settings, JSON input) {
    // Never-cancelled form; the three-argument overload lets a test pass its own cancellation.
    return run(settings, std::move(input), Cancellation::never(clock));
  }
  Status run(const workerRunConfig& settings, JSON input, const Cancellation& cancel) {
    return executeCLIWorkerJob(ctx, cancel, job(std::move(input)), cliWorkerOffer{}, settings);
  }
  std::string lastCall() const {
    auto requests = platform.requests();
    return requests.empty() ? "<none>" : requests.back().target + " " + requests.back().body;
  }
  static JSON chatInput() {
    auto parsed = parseJSON(R"({"model":"asked","messages":[{"role":"user","content":"hi"}]})");
    // A parse failure gives null JSON, which makes the body checks fail visibly.
    return parsed ? *parsed : JSON();
  }

  FakePlatform local;
};

TEST_F(WorkerEndpointTest, TheUpstreamModelReplacesTheInputsModel) {
  local.on("POST", "/v1/chat/completions",
           FakeReply(200, R"({"choices":[],"usage":{"total_tokens":5}})"));
  for (const auto& [upstream, sent] :
       std::vector<std::pair<std::string, std::string>>{{"llama3.1", "llama3.1"}, {"", "asked"}}) {
    ASSERT_TRUE(run(config("openai_chat", upstream), chatInput()));
    // The input is re-serialized before it is sent, so its keys come out sorted.
    EXPECT_EQ(local.requests().back().body,
              R"({"messages":[{"content":"hi","role":"user"}],"model":")" + sent + R"("})");
  }
  // The endpoint's total_tokens is merged into the worker's usage. The same merged object replaces
  // the usage inside the returned response.
  const std::string usage =
      R"({"pricing_unit":"compute_second","runtime_seconds":0,"total_tokens":5})";
  EXPECT_EQ(lastCall(), R"(/v1/worker-jobs/j1/complete {"lease_id":"l1","output":{"response":)"
                        R"({"choices":[],"usage":)" +
                            usage + R"(}},"usage":)" + usage + "}");
}

TEST_F(WorkerEndpointTest, NoPlatformCredentialReachesTheEndpoint) {
  local.on("POST", "/v1/chat/completions", FakeReply(200, "{}"));
  ASSERT_TRUE(run(config("http_json"), chatInput()));
  auto sent = local.requests().at(0);
  // Only the platform call carries the API key; neither it nor an idempotency key is forwarded to
  // the local endpoint.
  EXPECT_FALSE(sent.hasHeader("authorization"));
  EXPECT_FALSE(sent.hasHeader("idempotency-key"));
  EXPECT_EQ(sent.header("content-type"), "application/json");
  // The input goes as it is for http_json.
  EXPECT_EQ(sent.body, R"({"messages":[{"content":"hi","role":"user"}],"model":"asked"})");
  EXPECT_EQ(platform.requests().back().header("authorization"), "Bearer test-key");
}

TEST_F(WorkerEndpointTest, RepliesBecomeTheOutputOrTheError) {
  // Table of endpoint replies. A JSON object becomes the output as it is. Plain text, or JSON that
  // is not an object, is wrapped under "body". JSON null stays null for http_json but goes under
  // "response" for openai_chat. A 500 fails the job with its body trimmed, " oops \n" to "oops".
  struct Case {
    const char* kind;
    FakeReply reply;
    const char* call;   // the platform's last request, target and body
    const char* error;  // of the job, "" when it completed
  } cases[] = {
      {"http_json", FakeReply(200, R"({"text":"x","usage":{"n":1}})"),
       R"(complete {"lease_id":"l1","output":{"text":"x","usage":{"n":1,"pricing_unit":"compute_second","runtime_seconds":0}},"usage":{"n":1,"pricing_unit":"compute_second","runtime_seconds":0}})",
       ""},
      {"http_json", FakeReply(200, "plain words"),
       R"(complete {"lease_id":"l1","output":{"body":"plain words"},"usage":{"pricing_unit":"compute_second","runtime_seconds":0}})",
       ""},
      {"http_json", FakeReply(200, "[1]"),
       R"(complete {"lease_id":"l1","output":{"body":"[1]"},"usage":{"pricing_unit":"compute_second","runtime_seconds":0}})",
       ""},
      {"http_json", FakeReply(200, "null"),
       R"(complete {"lease_id":"l1","output":null,"usage":{"pricing_unit":"compute_second","runtime_seconds":0}})",
       ""},
      {"openai_chat", FakeReply(200, "null"),
       R"(complete {"lease_id":"l1","output":{"response":null},"usage":{"pricing_unit":"compute_second","runtime_seconds":0}})",
       ""},
      {"openai_chat", FakeReply(500, " oops \n"),
       R"(fail {"error":"local endpoint returned 500: oops","lease_id":"l1","usage":{"pricing_unit":"compute_second","runtime_seconds":0}})",
       "local endpoint returned 500: oops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    // Registering the route again replaces the previous case's reply.
    local.on("POST", "/v1/chat/completions", c.reply);
    Status status = run(config(c.kind), chatInput());
    // The empty string stands for a completed job, so one comparison covers both outcomes.
    EXPECT_EQ(status ? "" : status.error().message(), c.error);
    EXPECT_EQ(lastCall(), "/v1/worker-jobs/j1/" + std::string(c.call));
  }
}

TEST_F(WorkerEndpointTest, AReplyPastFiftyMebibytesFailsTheJob) {
  local.on("POST", "/v1/chat/completions",
           FakeReply(200, "{\"text\":\"" + std::string(60 << 20, 'x') + "\"}"));
  Status status = run(config("http_json"), JSON::object());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "reply larger than 52428800 bytes");
  EXPECT_THAT(lastCall(), StartsWith("/v1/worker-jobs/j1/fail "));
}

TEST_F(WorkerEndpointTest, TheTaskDeadlineAndCancellationCutTheCallOff) {
  // The reply is held back 20 s, far past both the 300 ms deadline and the 200 ms cancel, so
  // waiting for it would show in the elapsed time.
  local.on("POST", "/v1/chat/completions", FakeReply(200, "{}", {}, 20s));
  env.set("TARVEL_WORKER_TASK_TIMEOUT", "300ms");
  auto start = std::chrono::steady_clock::now();
  Status late = run(config("http_json"), JSON::object());
  ASSERT_FALSE(late);
  // Only a substring is checked, since the timeout text comes from the HTTP layer rather than the
  // worker.
  EXPECT_THAT(late.error().message(), HasSubstr("Timeout was reached"));

  // The deadline is removed so the second call can end only by cancellation.
  env.unset("TARVEL_WORKER_TASK_TIMEOUT");
  auto cancellation = Cancellation::create(clock);
  ASSERT_TRUE(cancellation);
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancellation->cancel();
  });
  Status cancelled = run(config("http_json"), JSON::object(), *cancellation);
  // Joined before the asserts, so the thread never outlives the cancellation it captures by
  // reference.
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message(), "request cancelled");
  EXPECT_THAT(lastCall(), HasSubstr(R"("error":"request cancelled")"));
  // Both calls together must finish well inside the 20 s reply delay.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

}  // namespace
}  // namespace orvanta::cli
