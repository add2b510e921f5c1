/*
 * Tests the local build hand-off. A source archive is packed from a temporary project, and
 * runLocalAppBuild installs the build tools and runs the OpenNext builder through a fake
 * npm/corepack script placed first on PATH. It then uploads the artifact and completes or fails
 * the build against a scripted fake platform. LocalBuildTest lays out the project, the fake tools
 * and the environment in its constructor, and each test registers the platform's replies before
 * starting the hand-off. The helpers read back the recorded requests, standard error and the
 * TMPDIR contents. FakeBuildProcesses replaces the process runner where a test must control
 * starts, interrupts and kills.
 */
#include "internal/cli/apps/local_build.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "internal/appdeploy/source_archive.h"
#include "internal/cli/apps/deploy.h"
#include "internal/cli/frame/client.h"
#include "internal/support/files.h"
#include "internal/testsupport/archive_fixtures.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeReply;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Stands in for npm and corepack: records its words, and an install creates
// the packages it names and the OpenNext builder. FAKE_BUILD makes the
// builder fail ("fail") or leave a dangling .open-next link ("dangling").
constexpr const char* kFakePackageManager = R"SH(#!/bin/sh
printf '%s %s\n' "$(basename "$0")" "$*" >> "$FAKE_RECORD"
env > "$FAKE_RECORD.env"
if [ "$(basename "$0")" = corepack ]; then shift; fi
case "$1" in ci|install|add) shift ;; *) exit 0 ;; esac
echo "installing with $SERVICE_TOKEN"
for word in "$@"; do
  case "$word" in -*) ;; *) mkdir -p "node_modules/${word%@latest}"; echo '{}' > "node_modules/${word%@latest}/package.json" ;; esac
done
mkdir -p node_modules/.bin
cat > node_modules/.bin/opennextjs-cloudflare <<'EOF_BUILDER'
#!/bin/sh
echo "building"
echo "   "
case "$FAKE_BUILD" in
  fail) echo "build exploded" >&2; exit 3 ;;
  dangling) ln -s missing .open-next; exit 0 ;;
esac
if [ -d .next/cache ]; then echo built > .next/cache/written-by-build; fi
mkdir -p .open-next/assets
echo worker > .open-next/worker.js
echo asset > .open-next/assets/app.css
EOF_BUILDER
chmod +x node_modules/.bin/opennextjs-cloudflare
)SH";

// The create-build reply that the hand-off parses; its build id bld_1 forms every platform path
// below.
constexpr const char* kBuildReply =
    R"({"data":{"app":{"id":"app_1"},"build":{"id":"bld_1","name":"Shop","status":"queued"}}})";
constexpr const char* kLogs = "/v1/app-builds/bld_1/logs";
// The artifact upload target: the output kind and the file name travel as query words, not in the
// body.
constexpr const char* kOutput =
    "/v1/app-builds/bld_1/output?kind=cloudflare_opennext_artifact&filename=output.tar.gz";
constexpr const char* kComplete = "/v1/app-builds/bld_1/complete";
constexpr const char* kFail = "/v1/app-builds/bld_1/fail";
// The completion reply; the success test expects the hand-off to return this body unchanged.
constexpr const char* kCompleted = R"({"data":{"id":"bld_1","status":"succeeded"}})";

// Starts no program: records each start and hands back a child that either
// exits at once with success or, as with a Ctrl-C during the first program,
// throws the interrupt's switch while it is awaited and runs until killed.
class FakeBuildProcesses final : public ProcessRunner {
 public:
  // The interrupt is the context's own cancellation, so cancel() here is what the hand-off sees as
  // a Ctrl-C; interruptFirst makes only the first start behave that way.
  FakeBuildProcesses(const Cancellation& interrupt, bool interruptFirst)
      : interrupt_(interrupt), interruptFirst_(interruptFirst) {}

  // Only streamed starts are used by the hand-off in these tests; the other two entry points just
  // return errors.
  Result<ProcessResult> run(const ProcessSpec&) override { return Error("not used"); }
  Status startDetached(const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {
    return Error("not used");
  }
  Result<std::unique_ptr<StreamedChild>> startStreamed(
      const StreamedProcessSpec& spec, std::shared_ptr<StreamReceiver> receiver) override {
    // Every spec is kept, including starts that later get killed, so tests can check each program
    // and its environment.
    starts.push_back(spec);
    // Each start emits one stdout line before any exit; the interrupt test relies on it being the
    // last body forwarded to the log endpoint.
    receiver->line(OutputStream::stdoutStream, "working");
    // Right after the push_back, a size of 1 means this is the first start.
    bool interrupts = interruptFirst_ && starts.size() == 1;
    return std::unique_ptr<StreamedChild>(new Child(*this, interrupts));
  }

  std::vector<StreamedProcessSpec> starts;
  int kills = 0;

 private:
  class Child final : public StreamedChild {
   public:
    Child(FakeBuildProcesses& owner, bool interrupts) : owner_(owner), running_(interrupts) {}
    // A finished child reports its exit at once. A running one cancels the shared interrupt and
    // returns false, because running_ stays true until killGroup; the caller thus sees a wait cut
    // short and must kill the child.
    bool waitForExit(Duration, int cancelFd) override {
      if (!running_) return true;
      owner_.interrupt_.cancel();
      return !isReadableNow(cancelFd) && !running_;
    }
    // There is no exit while the child is running. After a kill it reports exit code -1 with
    // SIGKILL; otherwise it reports a clean zero.
    std::optional<ChildExit> exit() const override {
      if (running_) return std::nullopt;
      ChildExit ended;
      ended.exitCode = killed_ ? -1 : 0;
      ended.signal = killed_ ? SIGKILL : 0;
      return ended;
    }
    // Counts the kill on the owner so a test can check that exactly one happened, and marks the
    // child stopped so exit() has a value.
    bool killGroup() override {
      ++owner_.kills;
      killed_ = true;
      running_ = false;
      return true;
    }
    // No output reader exists, so draining always finishes at once.
    bool waitForReader(Duration) override { return true; }

   private:
    // A reference, so the FakeBuildProcesses must outlive every child it hands out.
    FakeBuildProcesses& owner_;
    bool running_;
    bool killed_ = false;
  };

  Cancellation interrupt_;
  bool interruptFirst_;
};

class LocalBuildTest : public testing::CommandTest {
 protected:
  LocalBuildTest() {
    // TMPDIR points at tmp, so leftovers() sees whatever the hand-off fails to clean up there.
    for (const std::string& folder : {tmp, bin, archives}) fs::create_directories(folder);
    // The same script serves as both npm and corepack; it tells them apart by basename and skips
    // corepack's first word.
    for (const char* name : {"npm", "corepack"}) {
      std::ofstream(bin + "/" + name) << kFakePackageManager;
      fs::permissions(bin + "/" + name, fs::perms::owner_all);
    }
    env.set("TMPDIR", tmp);
    // The bin folder comes first, so children run the fakes rather than real package managers.
    env.set("PATH", bin + ":/usr/bin:/bin");
    env.set("FAKE_RECORD", dir / "record");
    // The service token is echoed by the fake install; tests expect it to reach children but to
    // appear only redacted in logs and on the terminal.
    env.set("SERVICE_TOKEN", "svc-secret-value");
    writeProject("package.json", R"({"name":"shop"})");
    writeProject("app/page.js", "export default function Page() { return null; }\n");
    // This file lets tests prove that the build's cache link reaches the real project and that
    // cleanup leaves the cache in place.
    writeProject(".next/cache/kept.txt", "cache\n");
  }

  // The platform's side of a hand-off that succeeds: the build log, the
  // artifact upload and the completion.
  void scriptSuccess(FakeReply logs = FakeReply(200, "{}")) {
    // The log reply is a parameter, so a test can make the log endpoint refuse while the upload
    // and completion still succeed.
    platform.on("POST", kLogs, std::move(logs));
    platform.on("PUT", kOutput, FakeReply(200, "{}"));
    platform.on("POST", kComplete, FakeReply(200, kCompleted));
  }
  // ... and of one that fails: the build log and the failure report.
  void scriptFailure() {
    platform.on("POST", kLogs, FakeReply(200, "{}"));
    platform.on("POST", kFail, FakeReply(200, "{}"));
  }

  void writeProject(const std::string& name, const std::string& text) const {
    std::string path = project + "/" + name;
    // Parent directories are created first, so nested names such as app/page.js work.
    ASSERT_TRUE(makeDirectories(path.substr(0, path.find_last_of('/')), 0700));
    ASSERT_TRUE(writeFileAtomic(path, text, 0600));
  }

  Result<std::string> runHandOff(std::string_view reply = kBuildReply) {
    // The test's own context is used here; runHandOffIn lets a test swap in fake processes.
    return runHandOffIn(ctx, reply);
  }
  Result<std::string> runHandOffIn(Context& in, std::string_view reply = kBuildReply) {
    // A fresh archive is packed on every call; a packing error returns before runLocalAppBuild, so
    // no platform request is made.
    auto archive = appdeploy::createSourceArchive(project, archives, Cancellation::never(clock));
    if (!archive) return archive.error();
    return runLocalAppBuild(in, reply, archive->Path, project);
  }

  // "METHOD target" of every request, a run of log lines written once as "logs".
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& request : platform.requests()) {
      std::string call = request.target == kLogs ? "logs" : request.method + " " + request.target;
      // Consecutive log posts collapse into one entry, so logs, logs, PUT, logs becomes logs, PUT,
      // logs. Any other repeat is kept.
      if (out.empty() || out.back() != call || call != "logs") out.push_back(call);
    }
    return out;
  }
  std::vector<testing::RecordedRequest> sent(const std::string& target) const {
    std::vector<testing::RecordedRequest> found;
    for (const auto& request : platform.requests()) {
      // Requests are matched by exact target, in the order they were sent.
      if (request.target == target) found.push_back(request);
    }
    return found;
  }
  std::vector<std::string> logBodies() const {
    std::vector<std::string> bodies;
    for (const auto& request : sent(kLogs)) bodies.push_back(request.body);
    return bodies;
  }
  // The progress lines of standard error without their prefix.
  std::vector<std::string> progress() const {
    std::vector<std::string> lines;
    std::istringstream in(err());
    for (std::string line; std::getline(in, line);) {
      // 16 is the length of the prefix checked just before. Lines without that prefix are dropped.
      if (line.starts_with("orvanta deploy: ")) lines.push_back(line.substr(16));
    }
    return lines;
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    // Only direct entries of TMPDIR are listed; an empty list means the hand-off removed its work
    // directory.
    for (const auto& entry : fs::directory_iterator(tmp)) names.push_back(entry.path().filename());
    return names;
  }

  const std::string project = dir / "shop";
  const std::string tmp = dir / "tmp";
  const std::string bin = dir / "bin";
  const std::string archives = dir / "archives";
};

TEST_F(LocalBuildTest, BuildsUploadsTheArtifactAndCompletesTheBuild) {
  scriptSuccess();
  auto completed = runHandOff();
  ASSERT_TRUE(completed.ok()) << completed.error().message();
  // The hand-off returns the completion reply's body as it was received.
  EXPECT_EQ(*completed, kCompleted);
  // The log posts come before the artifact upload, and the completion comes last.
  EXPECT_THAT(calls(),
              ElementsAre("logs", std::string("PUT ") + kOutput, std::string("POST ") + kComplete));

  auto put = sent(kOutput).at(0);
  EXPECT_EQ(put.header("authorization"), "Bearer test-key");
  // The upload carries no idempotency key.
  EXPECT_FALSE(put.hasHeader("idempotency-key"));
  EXPECT_EQ(put.header("content-type"), "application/gzip");
  // The completion is the last request, so index count-2 is the upload, which gets a 600-second
  // time-out.
  EXPECT_EQ(platform.timeouts().at(platform.requestCount() - 2), Duration(600s));
  std::string artifact = dir / "artifact.tar.gz";
  // The uploaded body is written to disk and listed with tar. It holds the built .open-next files
  // and wrangler.toml, but not the project's package.json.
  appdeploy::testing::writeBytes(artifact, put.body);
  std::string listing = appdeploy::testing::runTool({"tar", "-tzf", artifact}, dir.path());
  EXPECT_THAT(listing, HasSubstr(".open-next/worker.js\n"));
  EXPECT_THAT(listing, HasSubstr(".open-next/assets/app.css\n"));
  EXPECT_THAT(listing, HasSubstr("wrangler.toml\n"));
  EXPECT_THAT(listing, Not(HasSubstr("package.json")));

  // The completion body is checked byte for byte, including the metadata key order.
  EXPECT_EQ(sent(kComplete).at(0).body,
            R"({"metadata":{"build_strategy":"local","completed_by":"tarvel-cli-local-build",)"
            R"("package_manager":"npm"},"output_kind":"cloudflare_opennext_artifact"})");
  EXPECT_THAT(sent(kFail), IsEmpty());
  EXPECT_THAT(leftovers(), IsEmpty());
  // The build wrote into the project's own cache through the link, and
  // clearing the working directory left that cache alone.
  EXPECT_TRUE(fs::exists(project + "/.next/cache/kept.txt"));
  EXPECT_TRUE(fs::exists(project + "/.next/cache/written-by-build"));
}

TEST_F(LocalBuildTest, EveryLineIsPrintedAndForwardedRedacted) {
  scriptSuccess();
  ASSERT_TRUE(runHandOff().ok());
  // Each log post is a JSON body with message and stream. The install's echo arrives with the
  // token replaced by [redacted]. The builder's whitespace-only line is never posted, which is
  // what the empty-message check covers.
  auto bodies = logBodies();
  EXPECT_THAT(bodies, Contains(R"({"message":"stage source_extract started","stream":"system"})"));
  EXPECT_THAT(bodies, Contains(R"({"message":"node_modules/.bin/opennextjs-cloudflare build",)"
                               R"("stream":"command"})"));
  EXPECT_THAT(bodies, Contains(R"({"message":"installing with [redacted]","stream":"stdout"})"));
  EXPECT_THAT(bodies, Contains(R"({"message":"building","stream":"stdout"})"));
  for (const auto& body : bodies) EXPECT_THAT(body, Not(HasSubstr(R"("message":"")")));
  EXPECT_THAT(err(), Not(HasSubstr("svc-secret-value")));

  // The hand-off's own lines around the build log, in order.
  std::vector<std::string> own;
  for (const std::string& line : progress()) {
    // Lines in brackets are the forwarded build log; everything else is the hand-off's own
    // progress, and that must match this exact order.
    if (!line.starts_with("[")) own.push_back(line);
  }
  EXPECT_THAT(
      own, ElementsAre("local build started build=bld_1", "local build completed; archiving output",
                       "timing local_archive_output=0s", "uploading local build artifact",
                       "timing local_upload_output=0s", "local build succeeded build=bld_1"));
  EXPECT_THAT(progress(), Contains("[system] stage source_extract started"));
  EXPECT_THAT(progress(), Contains("[stdout] installing with [redacted]"));
  // The build log comes between the start and the archiving.
  std::vector<std::string> lines = progress();
  auto archiving = std::find(lines.begin(), lines.end(), "local build completed; archiving output");
  ASSERT_NE(archiving, lines.end());
  // Index 0 is "local build started", so the source_extract stage is the first build-log line
  // shown.
  EXPECT_EQ(lines.at(1), "[system] stage source_extract started");
  // The last log line before archiving is the build stage's completion, so the archiving step
  // waits for the whole build log.
  EXPECT_THAT(*(archiving - 1),
              ::testing::StartsWith("[system] stage opennext_build completed in "));
}

TEST_F(LocalBuildTest, BuildChildrenGetTheCommandEnvironmentWithoutCredentials) {
  scriptSuccess();
  // Credential variables set here must not reach the children, while SERVICE_TOKEN passes through,
  // and CI is rewritten to 1.
  env.set("API_KEY", "api-key-0123456789");
  env.set("SUPABASE_ACCESS_TOKEN", "sbp_0123456789");
  env.set("CI", "true");
  ASSERT_TRUE(runHandOff().ok());
  std::string childEnv = appdeploy::testing::readBytes(dir / "record.env");
  EXPECT_THAT(childEnv, HasSubstr("SERVICE_TOKEN=svc-secret-value\n"));
  EXPECT_THAT(childEnv, HasSubstr("CI=1\n"));
  EXPECT_THAT(childEnv, Not(HasSubstr("CI=true")));
  EXPECT_THAT(childEnv, Not(HasSubstr("TARVEL_API_KEY")));
  EXPECT_THAT(childEnv, Not(HasSubstr("API_KEY=")));
  EXPECT_THAT(childEnv, Not(HasSubstr("SUPABASE_ACCESS_TOKEN")));
}

TEST_F(LocalBuildTest, ARefusingLogEndpointDoesNotStopTheBuild) {
  // A 500 from the log endpoint is swallowed: the upload and completion still happen, and the
  // hand-off succeeds.
  scriptSuccess(FakeReply(500, "busy"));
  ASSERT_TRUE(runHandOff().ok());
  EXPECT_THAT(calls(),
              ElementsAre("logs", std::string("PUT ") + kOutput, std::string("POST ") + kComplete));
}

TEST_F(LocalBuildTest, TheSinkSkipsBlankLinesAndLabelsBlankStreams) {
  platform.on("POST", kLogs, FakeReply(200, "{}"));
  // The sink is driven directly to check how it trims and filters lines.
  appdeploy::BuildLog sink = localBuildLogSink(ctx, "bld_1");
  // A whitespace-only message is dropped outright: nothing is printed and nothing is posted.
  sink("stdout", " \t ");
  // The message is trimmed. A blank stream is shown as [log] on the terminal but posted with its
  // original stream text.
  sink("  ", "  hello  ");
  EXPECT_EQ(err(), "orvanta deploy: [log] hello\n");
  ASSERT_EQ(sent(kLogs).size(), 1u);
  EXPECT_EQ(sent(kLogs)[0].body, R"({"message":"hello","stream":"  "})");
}

TEST_F(LocalBuildTest, OnlyTheChildrensOwnLinesKeepTheirTerminalControls) {
  platform.on("POST", kLogs, FakeReply(200, "{}"));
  appdeploy::BuildLog sink = localBuildLogSink(ctx, "bld_1");
  sink("stdout", "\x1b[32mcompiled\x1b[0m");
  sink("stderr", "\x1b[31mwarn\x1b[0m");
  sink("system", "build \x1b]0;title\x07");
  EXPECT_EQ(err(),
            "orvanta deploy: [stdout] \x1b[32mcompiled\x1b[0m\n"
            "orvanta deploy: [stderr] \x1b[31mwarn\x1b[0m\n"
            "orvanta deploy: [system] build \\u001b]0;title\\u0007\n");
}

// Each status matters only when the matching call appears in calls. failSent is false when the
// hand-off must not send a fail call.
struct FailureCase {
  std::string name;
  std::string build;       // FAKE_BUILD for the builder
  int uploadStatus = 200;  // the artifact PUT
  int completeStatus = 200;
  int failStatus = 200;
  std::string error;  // the start of the error
  std::vector<std::string> calls;
  bool failSent = true;
};

// Lets gtest print the case's name in failure messages instead of a byte dump.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const std::string kFailCall = std::string("POST ") + kFail;
const std::string kPutCall = std::string("PUT ") + kOutput;
const std::string kCompleteCall = std::string("POST ") + kComplete;

class LocalBuildFailureTest : public LocalBuildTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LocalBuildFailureTest, FailsThePlatformBuildOnceAndLeavesNothing) {
  const FailureCase& c = GetParam();
  env.set("FAKE_BUILD", c.build);
  // Each call the case expects gets its reply.
  auto expects = [&](const std::string& call) {
    return std::find(c.calls.begin(), c.calls.end(), call) != c.calls.end();
  };
  platform.on("POST", kLogs, FakeReply(200, "{}"));
  if (expects(kPutCall)) platform.on("PUT", kOutput, FakeReply(c.uploadStatus, "{}"));
  if (expects(kCompleteCall)) {
    platform.on("POST", kComplete, FakeReply(c.completeStatus, "refused"));
  }
  if (expects(kFailCall)) platform.on("POST", kFail, FakeReply(c.failStatus, "{}"));
  auto result = runHandOff();
  ASSERT_FALSE(result.ok());
  EXPECT_THAT(result.error().message(), ::testing::StartsWith(c.error));
  EXPECT_EQ(calls(), c.calls);
  if (c.failSent) {
    ASSERT_EQ(sent(kFail).size(), 1u);
    // The fail call's reason is exactly the error message the hand-off returns.
    EXPECT_EQ(sent(kFail)[0].body, R"({"reason":")" + result.error().message() + R"("})");
  }
  EXPECT_THAT(leftovers(), IsEmpty());
  // On every failure path the project's own cache file survives the cleanup.
  EXPECT_TRUE(fs::exists(project + "/.next/cache/kept.txt"));
  EXPECT_THAT(progress(), Not(Contains("local build succeeded build=bld_1")));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LocalBuildFailureTest,
    ::testing::Values(FailureCase{"Runner",
                                  "fail",
                                  200,
                                  200,
                                  200,
                                  "node_modules/.bin/opennextjs-cloudflare failed: exit status 3",
                                  {"logs", kFailCall}},
                      FailureCase{"RunnerAndFailRefused",
                                  "fail",
                                  200,
                                  200,
                                  500,
                                  "node_modules/.bin/opennextjs-cloudflare failed: exit status 3",
                                  {"logs", kFailCall}},
                      FailureCase{"Packing",
                                  "dangling",
                                  200,
                                  200,
                                  200,
                                  "OpenNext output is missing .open-next",
                                  {"logs", kFailCall}},
                      FailureCase{"Upload",
                                  "",
                                  503,
                                  200,
                                  200,
                                  "request failed with status 503: {}",
                                  {"logs", kPutCall, kFailCall}},
                      FailureCase{"Completion",
                                  "",
                                  200,
                                  500,
                                  200,
                                  "request failed with status 500: refused",
                                  {"logs", kPutCall, kCompleteCall},
                                  false}),
    [](const auto& testParam) { return testParam.param.name; });

TEST_F(LocalBuildTest, ProblemsBeforeTheBuildSendNothing) {
  struct Case {
    std::string reply;
    std::string tmpdir;
    std::string error;
  };
  // Reply parsing and mkdtemp both happen before any platform request. A whitespace-only id counts
  // as missing, a non-string name gives a json error, and a TMPDIR that does not exist makes
  // mkdtemp fail.
  const std::vector<Case> cases = {
      {"not json", tmp, "invalid character"},
      {R"({"data":{"build":{"id":"   "}}})", tmp, "build response did not include build details"},
      {R"({"data":{}})", tmp, "build response did not include build details"},
      {"null", tmp, "build response did not include build details"},
      {R"({"data":{"build":{"id":"bld_1","name":5}}})", tmp, "json: "},
      {kBuildReply, dir / "missing", "mkdtemp "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // TMPDIR is set for each case; leftovers() still lists the fixture's tmp folder.
    env.set("TMPDIR", c.tmpdir);
    auto result = runHandOff(c.reply);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error().message(), HasSubstr(c.error));
    EXPECT_EQ(platform.requestCount(), 0u);
    EXPECT_THAT(leftovers(), IsEmpty());
    EXPECT_THAT(err(), Not(HasSubstr("local build started")));
  }
}

TEST_F(LocalBuildTest, AnUnsafeBuildIDFailsInTheRunnerAndLeavesNothing) {
  platform.on("POST", "/v1/app-builds/../fail", FakeReply(200, "{}"));
  // The id ".." passes the reply parser but is refused as a work-directory name. The fail call
  // still goes out with that id in its path.
  auto result = runHandOff(R"({"data":{"build":{"id":".."}}})");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "build id \"..\" does not name a safe work directory");
  ASSERT_EQ(sent("/v1/app-builds/../fail").size(), 1u);
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(LocalBuildTest, TheFailureReasonHidesSecretValues) {
  platform.on("POST", kFail, FakeReply(200, "{}"));
  // Both the service token's value from the environment and the context's API key are replaced in
  // the reason.
  ASSERT_TRUE(failLocalBuild(ctx, "bld_1", "token svc-secret-value leaked, key test-key"));
  EXPECT_EQ(sent(kFail).at(0).body, R"({"reason":"token [redacted] leaked, key [redacted]"})");
}

TEST_F(LocalBuildTest, AnOutputKindIsTrimmedAndEscapedInTheArtifactPath) {
  std::string artifact = dir / "artifact.tar.gz";
  appdeploy::testing::writeBytes(artifact, "gz");
  // The build id is path-escaped (/ becomes %2F). The kind is trimmed and query-escaped: a space
  // becomes + and & becomes %26.
  platform.on("PUT", "/v1/app-builds/b%2F1/output?kind=my+kind%26x&filename=output.tar.gz",
              FakeReply(200));
  platform.on("PUT", kOutput, FakeReply(200, "{}"));
  ASSERT_TRUE(uploadBuildOutput(ctx, "b/1", " my kind&x ", artifact));
  // An all-blank kind falls back to the default kind, so this upload goes to kOutput.
  ASSERT_TRUE(uploadBuildOutput(ctx, "bld_1", "  ", artifact));
  EXPECT_EQ(sent(kOutput).at(0).body, "gz");
}

// deploy --build local --wait, from packing to the preview deployment.
TEST_F(LocalBuildTest, DeployWithALocalBuildEndToEnd) {
  scriptSuccess();
  platform.on("POST", "/v1/app-sources/upload-url",
              FakeReply(200, R"({"success":true,"data":{"source":{"id":"src_1"},"upload":)"
                             R"({"url":"http://platform.test/storage/src_1"}}})"));
  platform.on("PUT", "/storage/src_1", FakeReply(200));
  platform.on("POST", "/v1/app-sources/src_1/complete", FakeReply(200, "{}"));
  platform.on("POST", "/v1/app-builds", FakeReply(200, kBuildReply));
  platform.on("GET", "/v1/app-builds/bld_1",
              FakeReply(200, R"({"data":{"id":"bld_1","status":"succeeded"}})"));
  platform.on("POST", "/v1/app-deployments",
              FakeReply(200, R"({"data":{"id":"dep_1","status":"pending"}})"));
  platform.on("GET", "/v1/app-deployments/dep_1",
              FakeReply(200, R"({"data":{"id":"dep_1","status":"active"}})"));

  // With --json, standard output holds only the final deployment reply. The local build runs
  // between build creation and the wait on the build.
  Words words{project, "--build", "local", "--wait", "--json"};
  ASSERT_TRUE(deploy(ctx, words));
  EXPECT_THAT(calls(), ElementsAre("POST /v1/app-sources/upload-url", "PUT /storage/src_1",
                                   "POST /v1/app-sources/src_1/complete", "POST /v1/app-builds",
                                   "logs", kPutCall, kCompleteCall, "GET /v1/app-builds/bld_1",
                                   "POST /v1/app-deployments", "GET /v1/app-deployments/dep_1"));
  EXPECT_EQ(out(), std::string(R"({"data":{"id":"dep_1","status":"active"}})") + "\n");
  EXPECT_THAT(err(), HasSubstr("orvanta deploy: stage local_build_total started\n"
                               "orvanta deploy: local build started build=bld_1\n"
                               "orvanta deploy: [system] stage source_extract started\n"));
  EXPECT_THAT(err(), HasSubstr("orvanta deploy: local build succeeded build=bld_1\n"
                               "orvanta deploy: stage local_build_total completed in 0s\n"));
  // The timing summary includes the local build's total next to the release and overall times.
  EXPECT_THAT(err(), HasSubstr("local_build_total=0s deploy_release=0s total=0s\n"));
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(LocalBuildTest, DeployEndsWhenTheLocalBuildFails) {
  env.set("FAKE_BUILD", "fail");
  scriptFailure();
  platform.on("POST", "/v1/app-sources/upload-url",
              FakeReply(200, R"({"success":true,"data":{"source":{"id":"src_1"},"upload":)"
                             R"({"url":"http://platform.test/storage/src_1"}}})"));
  platform.on("PUT", "/storage/src_1", FakeReply(200));
  platform.on("POST", "/v1/app-sources/src_1/complete", FakeReply(200, "{}"));
  platform.on("POST", "/v1/app-builds", FakeReply(200, kBuildReply));
  // With these words the deploy still reaches the local builder. Its failure ends the deploy with
  // the builder's error, and the fail call is the last request.
  Words words{project, "--wait"};
  Status status = deploy(ctx, words);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "node_modules/.bin/opennextjs-cloudflare failed: exit status 3");
  EXPECT_EQ(sent(kFail).size(), 1u);
  EXPECT_EQ(calls().back(), kFailCall);
  // The timing summary stops after create_build because the deploy never reaches a release.
  EXPECT_THAT(err(), HasSubstr("create_build=0s total=0s\n"));
  EXPECT_THAT(leftovers(), IsEmpty());
}

TEST_F(LocalBuildTest, AnInterruptKillsTheProgramRemovesTheDirectoryAndFailsTheBuild) {
  scriptFailure();
  // The first start interrupts, so the tools' install is the program that gets killed.
  FakeBuildProcesses processes(interrupts.cancellation(), true);
  // The same context, except that process starts go to the fake.
  Context fake{console, clock, env, platform, processes, browser, interrupts, heap};
  auto result = runHandOffIn(fake);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "local build interrupted");
  // The first program (the build tools' install) was killed; nothing started after it.
  ASSERT_EQ(processes.starts.size(), 1u);
  EXPECT_EQ(processes.starts[0].program, "npm");
  EXPECT_EQ(processes.kills, 1);
  EXPECT_THAT(leftovers(), IsEmpty());
  ASSERT_EQ(sent(kFail).size(), 1u);
  EXPECT_EQ(sent(kFail)[0].body, R"({"reason":"local build interrupted"})");
  EXPECT_THAT(sent(kOutput), IsEmpty());
  EXPECT_THAT(sent(kComplete), IsEmpty());
  // The lines of the kill are neither shown nor forwarded: the fail call
  // follows the program's own line, with a short time-out of its own.
  EXPECT_THAT(logBodies().back(), HasSubstr(R"("message":"working")"));
  EXPECT_EQ(calls().back(), kFailCall);
  // After the interrupt, the fail call uses its own short time-out rather than the normal one.
  EXPECT_EQ(platform.timeouts().back(), afterInterruptTimeout);
  EXPECT_THAT(err(), Not(HasSubstr("killing")));
  EXPECT_THAT(err(), Not(HasSubstr("timed out")));
}

TEST_F(LocalBuildTest, AfterAnInterruptOnlyTheFailCallIsSent) {
  platform.on("POST", kFail, FakeReply(200, "{}"));
  // Once the interrupt has fired, log appends and sink lines are dropped without output; only
  // failLocalBuild still reaches the platform.
  interrupts.cancellation().cancel();
  (void)appendLocalBuildLog(ctx, "bld_1", "system", "late line");
  localBuildLogSink(ctx, "bld_1")("stdout", "late output");
  EXPECT_TRUE(failLocalBuild(ctx, "bld_1", "local build interrupted").ok());
  EXPECT_THAT(calls(), ElementsAre(kFailCall));
  EXPECT_THAT(err(), IsEmpty());
}

TEST_F(LocalBuildTest, BuildChildrenGetTheEnvironmentInItsOwnOrder) {
  // ZZ is set before AA, so the expected order shows that children get variables in the order they
  // were set, not sorted.
  env.set("ZZ_SET_FIRST", "1");
  env.set("CI", "true");
  env.set("AA_SET_LAST", "2");
  env.set("API_KEY", "api-key-0123456789");
  scriptFailure();
  FakeBuildProcesses processes(interrupts.cancellation(), false);
  Context fake{console, clock, env, platform, processes, browser, interrupts, heap};
  (void)runHandOffIn(fake);  // the fake builder leaves no output behind
  ASSERT_FALSE(processes.starts.empty());
  std::vector<std::string> expected;
  // The first three names come from the fixture's environment. API_KEY and CI are absent from
  // their places: the key is dropped, and CI reappears only in the appended block.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TARVEL_BASE_URL", "PATH", "TMPDIR",
                           "FAKE_RECORD", "SERVICE_TOKEN", "ZZ_SET_FIRST", "AA_SET_LAST"}) {
    expected.push_back(std::string(name) + "=" + env.get(name));
  }
  // Three fixed variables are appended last, with CI normalized to 1.
  expected.insert(expected.end(), {"CI=1", "NEXT_TELEMETRY_DISABLED=1", "NO_COLOR=1"});
  for (const auto& start : processes.starts) EXPECT_EQ(start.env, expected) << start.program;
}

}  // namespace
}  // namespace orvanta::cli
