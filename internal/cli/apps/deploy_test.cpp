/*
 * Drives deployWithOptions against the fixture's scripted platform and fake clock. Each test
 * scripts replies by method and target, then runs the command with PROJECT replaced by a temporary
 * project. It then checks the requests in order, their bodies, the standard output and error text,
 * and that TMPDIR is empty afterwards. The local build hand-off in options is replaced by a lambda
 * that records its arguments and answers localResult, so local mode runs no build tools. Stage
 * times read 0s except where the fake clock sleeps between polls, which is 2s after each poll that
 * has not ended.
 */
#include "internal/cli/apps/deploy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <filesystem>
#include <ostream>

#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/text.h"
#include "internal/testsupport/archive_fixtures.h"
#include "internal/testsupport/captured_console.h"
#include "internal/testsupport/command_fixture.h"

namespace orvanta::cli {
namespace {

using testing::CapturedConsole;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeReply;
using ::testing::HasSubstr;

// Matched exactly: the storage PUT goes to the session's URL with its query string kept.
constexpr const char* kStorageTarget = "/storage/src_1?sig=abc";
// A build-created reply carrying both data.app.id and data.build.id, which buildAndAppID reads.
constexpr const char* kBuildReply =
    R"({"data":{"app":{"id":"app_1"},"build":{"id":"bld_1","status":"queued"}}})";
constexpr const char* kBuildGet = "/v1/app-builds/bld_1";
constexpr const char* kDeploymentGet = "/v1/app-deployments/dep_1";
// The stack that --full-stack produces without a manifest: lazy auth, a sqlite database and the
// runtime API enabled. The expected bodies list keys in alphabetical order, so comparisons are
// byte-exact.
constexpr const char* kFullStack =
    R"({"auth":{"methods":["orvanta_oauth"],"mode":"lazy","provider":"orvanta","required":false,)"
    R"("scopes":["openid","profile","email","wallet.read","wallet.spend"]},)"
    R"("database":{"engine":"sqlite","region":"auto"},"runtime_api":{"enabled":true}})";

// For example, statusReply("dep_1","active") gives {"data":{"id":"dep_1","status":"active"}}.
// Build and deployment polls both read this shape.
std::string statusReply(const std::string& id, const std::string& status) {
  return R"({"data":{"id":")" + id + R"(","status":")" + status + R"("}})";
}

std::string logPage(int first, int last) {
  std::string entries;
  for (int n = first; n <= last; ++n) {
    if (!entries.empty()) entries += ",";
    entries += R"({"sequence":)" + std::to_string(n) + R"(,"stream":"stdout","message":"line )" +
               std::to_string(n) + R"("})";
  }
  return R"({"data":{"logs":[)" + entries + "]}}";
}

class DeployTest : public testing::CommandTest {
 protected:
  // Besides a source file, the project holds node_modules and .env.local, which packing leaves
  // out: the end-to-end test's archive lists only app/page.tsx, the manifest and package.json.
  // TMPDIR points at tmp so that leftovers() sees every temporary archive.
  DeployTest() {
    std::filesystem::create_directories(tmp);
    env.set("TMPDIR", tmp);
    writeProject("package.json", "{}\n");
    writeProject("app/page.tsx", "export default function Page() {}\n");
    writeProject("node_modules/next/index.js", "never packed\n");
    writeProject(".env.local", "SECRET=1\n");
  }

  // Creates the parent directories with mode 0700 and writes the file atomically with 0600. A
  // failing ASSERT here returns only from this helper, not from the calling test.
  void writeProject(const std::string& name, const std::string& text) const {
    std::string path = project + "/" + name;
    ASSERT_TRUE(makeDirectories(path.substr(0, path.find_last_of('/')), 0700));
    ASSERT_TRUE(writeFileAtomic(path, text, 0600));
  }

  // The upload session, with `upload` as its upload block.
  void scriptSession(const std::string& upload) {
    // The caller supplies the upload block so tests can vary the URL, method and headers of the
    // session.
    platform.on("POST", "/v1/app-sources/upload-url",
                FakeReply(200, R"({"success":true,"data":{"source":{"id":"src_1"},"upload":{)" +
                                   upload + "}}}"));
  }
  // Session, storage, validation and build creation all answer.
  void scriptSource(const std::string& buildReply = kBuildReply,
                    const std::string& upload = R"("method":"PUT","url":"http://platform.test/)"
                                                R"(storage/src_1?sig=abc","headers":)"
                                                R"({"x-amz-acl":"private","content-type":)"
                                                R"("application/gzip","x-blank":" "})") {
    // The default upload block carries a blank-valued "x-blank" header. The end-to-end test
    // expects it to be left out, while the two real headers are sent.
    scriptSession(upload);
    platform.on("PUT", kStorageTarget, FakeReply(200));
    platform.on("POST", "/v1/app-sources/src_1/complete", FakeReply(200, R"({"data":{}})"));
    platform.on("POST", "/v1/app-builds", FakeReply(200, buildReply));
  }
  // Each status becomes one reply in a sequence. ABuildThatNeverEndsTimesOutAfterThirtyMinutes
  // gets 900 "queued" answers from a single entry, so the last reply keeps answering once the
  // sequence is used up.
  void scriptBuild(const std::vector<std::string>& statuses) {
    std::vector<FakeReply> replies;
    for (const std::string& status : statuses)
      replies.emplace_back(200, statusReply("bld_1", status));
    platform.on("GET", kBuildGet, replies);
  }
  void scriptDeployment(const std::vector<std::string>& statuses) {
    // Creation always answers pending with id dep_1; only the GET answers follow the statuses.
    platform.on("POST", "/v1/app-deployments", FakeReply(200, statusReply("dep_1", "pending")));
    std::vector<FakeReply> replies;
    for (const std::string& status : statuses) {
      replies.emplace_back(200, statusReply("dep_1", status));
    }
    platform.on("GET", kDeploymentGet, replies);
  }
  // The shortest remote release: the build succeeds on the second poll and the deployment is
  // active on the first, so 2s are slept in all.
  void scriptRemoteRelease() {
    scriptSource();
    scriptBuild({"queued", "succeeded"});
    scriptDeployment({"active"});
  }

  // PROJECT is a placeholder so that case tables can be written before the directory's path is
  // known. The words are taken by value, so the caller's list is left unchanged.
  Status run(Words words) {
    for (std::string& word : words) {
      if (word == "PROJECT") word = project;
    }
    return deployWithOptions(ctx, words, options);
  }

  // "METHOD target" of every request, in order.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& request : platform.requests())
      out.push_back(request.method + " " + request.target);
    return out;
  }
  // Answers the first matching request. When none matches, it records a failure and returns an
  // empty request so the test can go on.
  testing::RecordedRequest sent(const std::string& method, const std::string& target) const {
    for (const auto& request : platform.requests()) {
      if (request.method == method && request.target == target) return request;
    }
    ADD_FAILURE() << "no request " << method << " " << target;
    return {};
  }
  std::size_t count(const std::string& method, const std::string& target) const {
    std::size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& request : platform.requests())
      n += request.method == method && request.target == target;
    return n;
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::size_t linesWith(const std::string& text) const {
    std::size_t n = 0;
    // Counts occurrences anywhere in the error text, not whole lines. Each search restarts one
    // byte past the last match, so overlapping matches count too.
    for (std::size_t at = err().find(text); at != std::string::npos; at = err().find(text, at + 1))
      ++n;
    return n;
  }

  const std::string project = dir / "shop";
  const std::string tmp = dir / "tmp";
  struct LocalBuildCall {
    std::string reply;
    std::string archivePath;
    bool archiveExists = false;
    std::string projectDir;
  };
  std::vector<LocalBuildCall> localBuilds;
  Result<std::string> localResult = std::string(R"({"data":{"status":"succeeded"}})");
  // Records the build reply, the archive path, whether the archive existed at call time and the
  // project directory, then answers localResult (a success by default). Checking existence during
  // the call lets a test show the archive is present then and gone afterwards.
  deployOptions options{[this](Context&, std::string_view reply, const std::string& archivePath,
                               const std::string& projectDir) -> Result<std::string> {
    localBuilds.push_back(
        {std::string(reply), archivePath, std::filesystem::exists(archivePath), projectDir});
    return localResult;
  }};
};

TEST_F(DeployTest, RemoteWaitProdJSONEndToEnd) {
  // The manifest supplies app_id app_1, which both the session and build bodies carry, while
  // --name shop wins over its name.
  writeProject("kelbrin.json", R"({"name":"from-manifest","app_id":"app_1"})");
  scriptSource();
  // The trailing "*" matches any query. The first page prints "installing" with its newline
  // trimmed. The second repeats sequence 1, which is skipped, then prints sequence 2 with a blank
  // stream as "[log]" and a trimmed message. The third page is empty.
  platform.on(
      "GET", "/v1/app-builds/bld_1/logs*",
      {FakeReply(
           200, R"({"data":{"logs":[{"sequence":1,"stream":"stdout","message":"installing\n"}]}})"),
       FakeReply(200, R"({"data":{"logs":[{"sequence":1,"stream":"stdout","message":"again"},)"
                      R"({"sequence":2,"stream":" ","message":" built "}]}})"),
       FakeReply(200, R"({"data":{"logs":[]}})")});
  scriptBuild({"queued", "building", "succeeded"});
  scriptDeployment({"pending", "active"});
  const std::string release = R"({"data":{"release":{"id":"rel_1","channel":"production"}}})";
  platform.on("POST", "/v1/apps/app_1/releases", FakeReply(200, release));

  Status status = run({"PROJECT", "--name", "shop", "--build", "remote", "--full-stack", "--wait",
                       "--prod", "--json"});
  ASSERT_TRUE(status) << status.error().message();

  // One log page is fetched before each build poll and one more after success, before the
  // deployment is created. after stays at 2 once the highest sequence seen is 2.
  EXPECT_THAT(
      calls(),
      ElementsAre("POST /v1/app-sources/upload-url", std::string("PUT ") + kStorageTarget,
                  "POST /v1/app-sources/src_1/complete", "POST /v1/app-builds",
                  "GET /v1/app-builds/bld_1/logs?after=0&limit=100", "GET /v1/app-builds/bld_1",
                  "GET /v1/app-builds/bld_1/logs?after=1&limit=100", "GET /v1/app-builds/bld_1",
                  "GET /v1/app-builds/bld_1/logs?after=2&limit=100", "GET /v1/app-builds/bld_1",
                  "GET /v1/app-builds/bld_1/logs?after=2&limit=100", "POST /v1/app-deployments",
                  "GET /v1/app-deployments/dep_1", "GET /v1/app-deployments/dep_1",
                  "POST /v1/apps/app_1/releases"));

  // The storage upload: the archive, the session's headers, no platform credentials.
  auto put = sent("PUT", kStorageTarget);
  // The blank "x-blank" header is gone. Authorization and idempotency headers are absent, as the
  // checks further down show.
  EXPECT_EQ(put.headers, (std::map<std::string, std::string>{{"content-type", "application/gzip"},
                                                             {"x-amz-acl", "private"}}));
  // The second request is the storage PUT, and it gets a 600-second timeout.
  EXPECT_EQ(platform.timeouts().at(1), 600s);
  const std::string size = std::to_string(put.body.size());

  // The upload session announced exactly the bytes that were uploaded.
  auto session = sent("POST", "/v1/app-sources/upload-url");
  // The session body announces a file name with six random letters or digits, plus the SHA-256 and
  // size of exactly the bytes sent by the PUT.
  auto announced = parseJSON(session.body);
  ASSERT_TRUE(announced);
  const std::string filename = (*announced)["filename"].get<std::string>();
  EXPECT_TRUE(RE2::FullMatch(filename, "tarvel-source-[A-Za-z0-9]{6}\\.tar\\.gz")) << filename;
  EXPECT_EQ(session.body, R"({"app_id":"app_1","content_type":"application/gzip","filename":")" +
                              filename + R"(","name":"shop","sha256":")" + sha256Hex(put.body) +
                              R"(","size_bytes":)" + size + "}");

  // GNU tar reads back exactly the kept files.
  std::string copy = dir / "uploaded.tar.gz";
  appdeploy::testing::writeBytes(copy, put.body);
  // The listing shows node_modules and .env.local were left out of the archive; the manifest was
  // packed.
  EXPECT_EQ(appdeploy::testing::runTool({"tar", "-tzf", copy}, dir.path()),
            "app/page.tsx\nkelbrin.json\npackage.json\n");

  // source_files is 3 and source_size_bytes equals the archive's size. manifest_path names the
  // manifest that was found, and build_strategy records remote.
  EXPECT_EQ(sent("POST", "/v1/app-builds").body,
            R"({"app_id":"app_1","framework":"nextjs","metadata":{"build_strategy":"remote",)"
            R"("created_by":"orvanta deploy","manifest_path":"kelbrin.json","source_files":3,)"
            R"("source_size_bytes":)" +
                size + R"(},"mode":"opennext_ssr","name":"shop","source_id":"src_1","stack":)" +
                kFullStack + R"(,"target":"cloudflare"})");
  // The validation call is sent with an empty body.
  EXPECT_EQ(sent("POST", "/v1/app-sources/src_1/complete").body, "");
  // auth_required is false because the full-stack auth is lazy, not required.
  EXPECT_EQ(sent("POST", "/v1/app-deployments").body,
            std::string(R"({"async":true,"auth_required":false,"build_id":"bld_1",)"
                        R"("environment":"preview","stack":)") +
                kFullStack + "}");
  EXPECT_EQ(sent("POST", "/v1/apps/app_1/releases").body,
            R"({"action":"promote","channel":"production","deployment_id":"dep_1"})");
  // Every POST to the platform carries an idempotency key and the bearer key. The storage PUT
  // carries neither.
  for (const auto& request : platform.requests()) {
    if (request.method == "POST") {
      EXPECT_TRUE(request.hasHeader("idempotency-key")) << request.target;
      EXPECT_EQ(request.header("authorization"), "Bearer test-key");
    }
  }
  EXPECT_FALSE(put.hasHeader("authorization"));
  EXPECT_FALSE(put.hasHeader("idempotency-key"));

  // With --json, the output is the last reply, the promotion, raw and followed by a newline.
  EXPECT_EQ(out(), release + "\n");
  // The status lines for source, build and deployment fall inside their stages. deploy_release
  // took 6s: 2s after each of the queued and building polls, plus 2s after the pending deployment
  // poll.
  EXPECT_EQ(err(),
            "orvanta deploy: stage package_source started\n"
            "orvanta deploy: stage package_source completed in 0s files=3 bytes=" +
                size +
                "\n"
                "orvanta deploy: stage create_upload_session started\n"
                "orvanta deploy: stage create_upload_session completed in 0s\n"
                "orvanta deploy: stage upload_source started\n"
                "orvanta deploy: stage upload_source completed in 0s\n"
                "orvanta deploy: source uploaded source=src_1 files=3 bytes=" +
                size +
                "\n"
                "orvanta deploy: stage validate_source started\n"
                "orvanta deploy: stage validate_source completed in 0s\n"
                "orvanta deploy: source validated source=src_1\n"
                "orvanta deploy: stage create_build started\n"
                "orvanta deploy: stage create_build completed in 0s\n"
                "orvanta deploy: build queued app=app_1 build=bld_1\n"
                "orvanta deploy: stage deploy_release started\n"
                "orvanta deploy: [stdout] installing\n"
                "orvanta deploy: build status=queued app=app_1 build=bld_1\n"
                "orvanta deploy: [log] built\n"
                "orvanta deploy: build status=building app=app_1 build=bld_1\n"
                "orvanta deploy: build status=succeeded app=app_1 build=bld_1\n"
                "orvanta deploy: deployment queued app=app_1 build=bld_1 deployment=dep_1\n"
                "orvanta deploy: deployment status=pending deployment=dep_1\n"
                "orvanta deploy: deployment status=active deployment=dep_1\n"
                "orvanta deploy: stage deploy_release completed in 6s\n"
                "orvanta deploy: timing summary package_source=0s create_upload_session=0s "
                "upload_source=0s validate_source=0s create_build=0s deploy_release=6s total=6s\n");
  EXPECT_EQ(clock.slept(), 6s);
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// Without --wait the run stops once the build is created, even with --prod, and the strategy
// defaults to remote.
TEST_F(DeployTest, WithoutWaitOnlyStagesAreReportedAndNothingIsPromoted) {
  scriptSource();
  ASSERT_TRUE(run({"PROJECT", "--prod"}));
  EXPECT_THAT(calls(),
              ElementsAre("POST /v1/app-sources/upload-url", std::string("PUT ") + kStorageTarget,
                          "POST /v1/app-sources/src_1/complete", "POST /v1/app-builds"));
  // Without --json, a JSON reply is re-indented for people.
  EXPECT_EQ(out(),
            "{\n  \"data\": {\n    \"app\": {\n      \"id\": \"app_1\"\n    },\n    \"build\": {\n"
            "      \"id\": \"bld_1\",\n      \"status\": \"queued\"\n    }\n  }\n}\n");
  // 11 prefixed lines: 10 stage lines for five stages plus the summary. The source, validation and
  // queued lines appear only with --wait.
  EXPECT_EQ(linesWith("orvanta deploy: "), 11u);
  EXPECT_EQ(linesWith("orvanta deploy: stage "), 10u);
  EXPECT_THAT(err(), HasSubstr("orvanta deploy: timing summary package_source=0s "
                               "create_upload_session=0s upload_source=0s validate_source=0s "
                               "create_build=0s total=0s\n"));
  EXPECT_THAT(sent("POST", "/v1/app-builds").body, HasSubstr(R"("build_strategy":"remote")"));
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// Local mode without --wait records the local strategy but never calls the local build. A reply
// that is not JSON is labelled "deploy queued" and trimmed.
TEST_F(DeployTest, LocalModeWithoutWaitBuildsNothingAndPrintsARawReplyLabelled) {
  scriptSource("queued, not JSON\n");
  ASSERT_TRUE(run({"--build", "local", "PROJECT"}));
  EXPECT_TRUE(localBuilds.empty());
  EXPECT_THAT(sent("POST", "/v1/app-builds").body, HasSubstr(R"("build_strategy":"local")"));
  EXPECT_EQ(out(), "deploy queued\nqueued, not JSON\n");

  platform.clearRequests();
  // With --json the reply is printed raw and untrimmed, keeping its own newline, and then one more
  // newline.
  ASSERT_TRUE(run({"PROJECT", "--json"}));
  EXPECT_EQ(out(), "deploy queued\nqueued, not JSON\nqueued, not JSON\n\n");
}

// A status line is printed only when the status changes. An empty status is not printed and does
// not reset the last one, so the "queued" after "" is not repeated.
TEST_F(DeployTest, BuildStatusLinesOnlyWhenTheStatusChanges) {
  scriptSource();
  scriptBuild({"queued", "queued", "", "queued", "building", "building", "succeeded"});
  scriptDeployment({"", "pending", "pending", "active"});
  ASSERT_TRUE(run({"PROJECT", "--build", "remote", "--wait"}));
  EXPECT_EQ(linesWith("build status=queued"), 1u);
  EXPECT_EQ(linesWith("build status=building"), 1u);
  EXPECT_EQ(linesWith("build status=succeeded"), 1u);
  EXPECT_EQ(linesWith("deployment status=pending"), 1u);
  // 7 and 4 polls, with sleeps after 6 and 3 of them: 9 × 2s = 18s.
  EXPECT_EQ(count("GET", kBuildGet), 7u);
  EXPECT_EQ(count("GET", kDeploymentGet), 4u);
  // Log pages that fail (nothing scripted: 404) are passed over silently.
  EXPECT_EQ(linesWith("[stdout]"), 0u);
  EXPECT_EQ(clock.slept(), 18s);
  EXPECT_THAT(err(), HasSubstr("deploy_release=18s total=18s\n"));
  EXPECT_EQ(out(),
            "{\n  \"data\": {\n    \"id\": \"dep_1\",\n    \"status\": \"active\"\n  }\n}\n");
}

// Page 1..100 is printed before the succeeded status line. Page 101..200 comes from the one fetch
// made after the build ended, before the deployment is created. No further page is asked for.
TEST_F(DeployTest, LogsArePagedAHundredLinesPerPoll) {
  scriptSource();
  scriptBuild({"succeeded"});
  scriptDeployment({"active"});
  platform.on("GET", "/v1/app-builds/bld_1/logs?after=0&limit=100",
              FakeReply(200, logPage(1, 100)));
  platform.on("GET", "/v1/app-builds/bld_1/logs?after=100&limit=100",
              FakeReply(200, logPage(101, 200)));
  ASSERT_TRUE(run({"PROJECT", "--build=remote", "--wait"}));
  // The build ended: the page after the last one printed is not asked for.
  EXPECT_EQ(count("GET", "/v1/app-builds/bld_1/logs?after=200&limit=100"), 0u);
  std::size_t first = err().find("[stdout] line 1\n");
  std::size_t hundredth = err().find("[stdout] line 100\n");
  std::size_t statusLine = err().find("build status=succeeded");
  std::size_t next = err().find("[stdout] line 101\n");
  std::size_t last = err().find("[stdout] line 200\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(hundredth, statusLine);
  EXPECT_LT(statusLine, next);
  EXPECT_LT(last, err().find("deployment queued"));
  EXPECT_EQ(linesWith("[stdout] line "), 200u);
}

TEST_F(DeployTest, LogEntriesAtOrBelowTheHighestSequenceAreSkipped) {
  platform.on(
      "GET", "/v1/app-builds/b/logs?after=5&limit=100",
      FakeReply(
          200,
          R"({"data":{"logs":[{"sequence":6,"message":"six"},{"sequence":5,"message":"old"},)"
          R"({"sequence":9,"stream":"stderr","message":"  "},{"sequence":8,"message":"eight"},)"
          R"({"sequence":10,"stream":" warning ","message":"ten"}]}})"));
  // Called directly with after=5. Sequence 6 prints and 5 is skipped. Sequence 9 has a blank
  // message, so it prints nothing but raises the highest to 9, which then skips 8. Sequence 10
  // prints with its stream trimmed to "[warning]". A missing stream prints as "[log]". The answer
  // is 10.
  EXPECT_EQ(streamBuildLogs(ctx, "b", 5), 10);
  EXPECT_EQ(err(), "orvanta deploy: [log] six\norvanta deploy: [warning] ten\n");
  platform.on("GET", "/v1/app-builds/b/logs?after=3&limit=100",
              FakeReply(200, R"({"data":{"logs":[{"sequence":1.5}]}})"));
  EXPECT_EQ(streamBuildLogs(ctx, "b", 3), 3);
}

// A build that ends failed or canceled fails the run with the logs recovery command. The last
// request is one final log page, and no deployment is created.
TEST_F(DeployTest, FailedAndCanceledBuildsNameTheLogsCommand) {
  for (const char* ended : {"failed", "canceled"}) {
    platform.clearRequests();
    scriptSource();
    scriptBuild({"building", ended});
    Status status = run({"PROJECT", "--build", "remote", "--wait"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(),
              std::string("build bld_1 ended with status ") + ended +
                  "; inspect logs with `orvanta tool call app_builds.logs --input "
                  "'{\"build_id\":\"bld_1\"}' --json`");
    EXPECT_EQ(calls().back(), "GET /v1/app-builds/bld_1/logs?after=0&limit=100");
    EXPECT_EQ(count("POST", "/v1/app-deployments"), 0u);
  }
  // 2s: one sleep after the "building" poll. The run ends before deploy_release is done, so that
  // stage is missing from the summary.
  EXPECT_THAT(err(), HasSubstr("create_build=0s total=2s\n"));
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// 900 polls at 2s each make 30 minutes. The error names both the get and the logs recovery
// commands.
TEST_F(DeployTest, ABuildThatNeverEndsTimesOutAfterThirtyMinutes) {
  scriptSource();
  scriptBuild({"queued"});
  Status status = run({"PROJECT", "--build", "remote", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "timed out waiting for build bld_1; recover with `orvanta tool call app_builds.get "
            "--input '{\"build_id\":\"bld_1\"}' --json` or `orvanta tool call app_builds.logs "
            "--input '{\"build_id\":\"bld_1\"}' --json`");
  EXPECT_EQ(count("GET", kBuildGet), 900u);
  EXPECT_EQ(clock.slept(), 1800s);
  EXPECT_EQ(linesWith("build status=queued"), 1u);
  EXPECT_THAT(err(), HasSubstr("create_build=0s total=30m0s\n"));
}

// The deployment gives up after 900 polls like the build. A failed or deleted deployment ends the
// run and nothing is promoted.
TEST_F(DeployTest, DeploymentTimeOutAndEndStatuses) {
  scriptSource();
  scriptBuild({"succeeded"});
  scriptDeployment({"pending"});
  Status timedOut = run({"PROJECT", "--build", "remote", "--wait"});
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.error().message(), "timed out waiting for deployment dep_1");
  EXPECT_EQ(count("GET", kDeploymentGet), 900u);

  for (const char* ended : {"failed", "deleted"}) {
    scriptDeployment({"pending", ended});
    Status status = run({"PROJECT", "--build", "remote", "--wait", "--prod"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), std::string("deployment dep_1 ended with status ") + ended);
  }
  EXPECT_EQ(count("POST", "/v1/apps/app_1/releases"), 0u);
}

// A creation reply without an id fails before the "deployment queued" line is printed.
TEST_F(DeployTest, DeploymentRepliesWithoutIDs) {
  scriptSource();
  scriptBuild({"succeeded"});
  platform.on("POST", "/v1/app-deployments", FakeReply(200, R"({"data":{"status":"pending"}})"));
  Status status = run({"PROJECT", "--build", "remote", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            R"(deployment response did not include deployment id: {"data":{"status":"pending"}})");
  EXPECT_EQ(linesWith("deployment queued"), 0u);

  // An active deployment's reply without an id promotes the created one.
  platform.on("POST", "/v1/app-deployments", FakeReply(200, statusReply("dep_1", "pending")));
  platform.on("GET", kDeploymentGet, FakeReply(200, R"({"data":{"status":"active"}})"));
  platform.on("POST", "/v1/apps/app_1/releases", FakeReply(200, R"({"data":{}})"));
  ASSERT_TRUE(run({"PROJECT", "--build", "remote", "--wait", "--prod"}));
  EXPECT_EQ(sent("POST", "/v1/apps/app_1/releases").body,
            R"({"action":"promote","channel":"production","deployment_id":"dep_1"})");
}

// IDs are percent-encoded as path segments: ' becomes %27, " becomes %22 and a space %20. In the
// recovery command the id is written as a JSON text, and each single quote inside the shell
// quoting becomes '"'"'.
TEST_F(DeployTest, IDsArePathSegmentsAndRecoveryCommandsCanBePasted) {
  scriptSource(R"({"data":{"app":{"id":"app/1"},"build":{"id":"b'1\" x"}}})");
  platform.on("GET", "/v1/app-builds/b%271%22%20x", FakeReply(200, statusReply("b", "failed")));
  Status status = run({"PROJECT", "--build", "remote", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "build b'1\" x ended with status failed; inspect logs with `orvanta tool call "
            "app_builds.logs --input '{\"build_id\":\"b'\"'\"'1\\\" x\"}' --json`");
  EXPECT_EQ(deployRecoveryCommand("app_builds.get", "bld_1:a-b_c.d"),
            "`orvanta tool call app_builds.get --input '{\"build_id\":\"bld_1:a-b_c.d\"}' --json`");
  EXPECT_EQ(deployRecoveryCommand("app_builds.get", "a<b"),
            "`orvanta tool call app_builds.get --input '{\"build_id\":\"a\\u003cb\"}' --json`");
}

// auth_required appears only where these cases show it. With no flags and no manifest there is
// neither a stack nor auth_required. A manifest stack is passed through as written, and an empty
// auth object adds no auth_required.
TEST_F(DeployTest, AuthRequiredFollowsTheStack) {
  struct Case {
    Words flags;
    const char* manifest;  // kelbrin.json, or nullptr
    std::string deployment;
  };
  const Case cases[] = {
      {{}, nullptr, R"({"async":true,"build_id":"bld_1","environment":"preview"})"},
      {{"--full-stack"},
       nullptr,
       std::string(
           R"({"async":true,"auth_required":false,"build_id":"bld_1","environment":"preview","stack":)") +
           kFullStack + "}"},
      {{"--auth", "required"}, nullptr, "\"auth_required\":true,"},
      {{},
       R"({"stack":{"database":{"engine":"postgres"}}})",
       R"({"async":true,"build_id":"bld_1","environment":"preview","stack":{"database":{"engine":"postgres"}}})"},
      {{},
       R"({"stack":{"auth":{}}})",
       R"({"async":true,"build_id":"bld_1","environment":"preview","stack":{"auth":{}}})"},
      {{}, R"({"stack":{"auth":{"protection":"optional"}}})", "\"auth_required\":false,"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(project + "/kelbrin.json");
    if (c.manifest != nullptr) writeProject("kelbrin.json", c.manifest);
    platform.clearRequests();
    scriptRemoteRelease();
    Words words{"PROJECT", "--build", "remote", "--wait"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    ASSERT_TRUE(run(words));
    EXPECT_THAT(sent("POST", "/v1/app-deployments").body, HasSubstr(c.deployment));
  }
}

// With no words the command prints the help to standard output, writes nothing to standard error
// (not even the timing summary) and sends no request.
TEST_F(DeployTest, NoWordsPrintsTheHelpAndNoSummary) {
  ASSERT_TRUE(run({}));
  EXPECT_THAT(out(), ::testing::StartsWith("orvanta deploy\n"));
  EXPECT_THAT(out(), HasSubstr("orvanta deploy <dir> --name <app>"));
  EXPECT_EQ(err(), "");
  EXPECT_EQ(platform.requestCount(), 0u);
}

// Usage errors: --wait alone has no directory, and " " trims to an empty one. Invalid --build,
// --database and --with-payment values fail too. Each still prints a summary with total=0s.
TEST_F(DeployTest, ErrorsBeforeAnythingIsSent) {
  const std::string usage =
      "usage: orvanta deploy <dir> --name <app> [--app-id app_id] [--framework nextjs] "
      "[--target cloudflare] [--full-stack] [--auth lazy|required|none] "
      "[--payment-price-credits n] [--wait] [--json]";
  const std::pair<Words, std::string> cases[] = {
      {{"--wait"}, usage},
      {{"--name", "x", "--json", "--prod", " "}, usage},
      {{"PROJECT", "--build", "staging"}, "--build must be local or remote"},
      {{"PROJECT", "--database", "mysql"}, "--database must be sqlite or postgres"},
      {{"PROJECT", "--with-payment"}, "--with-payment requires --payment-price-credits"},
  };
  for (const auto& [words, error] : cases) {
    console = CapturedConsole();
    Status status = run(words);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), error);
    EXPECT_EQ(err(), "orvanta deploy: timing summary total=0s\n");
  }
  // A manifest that is not a JSON object fails as invalid JSON. A manifest's build value goes
  // through the same check as the --build flag.
  writeProject("kelbrin.json", "[]");
  Status status = run({"PROJECT"});
  ASSERT_FALSE(status);
  EXPECT_THAT(status.error().message(), ::testing::StartsWith("kelbrin.json is not valid JSON: "));
  writeProject("kelbrin.json", R"({"build":"cloud"})");
  status = run({"PROJECT"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "--build must be local or remote");

  // A missing directory fails with the stat error. After every case, nothing was sent and no
  // archive is left.
  Status missing = run({dir / "nowhere"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "stat " + dir / "nowhere" + ": No such file or directory");
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// Flags win over the manifest. A null top-level name falls back to app.name, and app.id wins over
// app.app_id. A blank top-level app_id falls back to app.app_id, trimmed. A numeric name becomes
// its text, and values are trimmed. An app that is not an object is ignored. With no manifest, the
// name is the directory's, with nextjs and cloudflare as defaults.
TEST_F(DeployTest, NameAppIDFrameworkAndTargetFromFlagsThenTheManifest) {
  struct Case {
    const char* manifestName;  // nullptr: no manifest
    const char* manifest;
    Words flags;
    std::string body;  // the build body without metadata, stack and source
  };
  const Case cases[] = {
      {nullptr,
       "",
       {},
       R"({"framework":"nextjs","manifest_path":"","name":"shop","target":"cloudflare"})"},
      {"kelbrin.json",
       R"({"name":null,"app":{"name":"from-app","id":"app_a","app_id":"app_b"},"framework":"remix","target":" workers "})",
       {},
       R"({"app_id":"app_a","framework":"remix","manifest_path":"kelbrin.json","name":"from-app","target":"workers"})"},
      {"kelbrin.app.json",
       R"({"name":12,"app":{"app_id":" app_b "},"app_id":"  "})",
       {},
       R"({"app_id":"app_b","framework":"nextjs","manifest_path":"kelbrin.app.json","name":"12","target":"cloudflare"})"},
      {".kelbrin/app.json",
       R"({"name":"m","app_id":"app_m","app":"not an object"})",
       {"--name", " flagged ", "--app-id=app_f", "--framework", "next", "--target", "t"},
       R"({"app_id":"app_f","framework":"next","manifest_path":".kelbrin/app.json","name":"flagged","target":"t"})"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(project + "/.kelbrin");
    std::filesystem::remove(project + "/kelbrin.json");
    std::filesystem::remove(project + "/kelbrin.app.json");
    if (c.manifestName != nullptr) writeProject(c.manifestName, c.manifest);
    platform.clearRequests();
    scriptSource();
    Words words = c.flags;
    words.insert(words.begin(), "PROJECT");
    ASSERT_TRUE(run(words)) << c.body;
    auto body = parseJSON(sent("POST", "/v1/app-builds").body);
    ASSERT_TRUE(body);
    // Rebuilds only the compared members, so metadata other than manifest_path, the stack and
    // source_id play no part here.
    JSONWriter w;
    w.beginObject();
    if (body->contains("app_id")) w.member("app_id", (*body)["app_id"]);
    w.member("framework", (*body)["framework"]);
    w.member("manifest_path", (*body)["metadata"]["manifest_path"]);
    w.member("name", (*body)["name"]);
    w.member("target", (*body)["target"]);
    w.endObject();
    EXPECT_EQ(*w.finish(), c.body);
  }
}

TEST_F(DeployTest, ValueFlagsBeforeTheDirectoryKeepTheirValues) {
  scriptSource();
  ASSERT_TRUE(run({"--app-id", "app_9", "--build", "remote", "--auth=lazy", "PROJECT"}));
  EXPECT_THAT(sent("POST", "/v1/app-builds").body, HasSubstr(R"({"app_id":"app_9",)"));
  // A value flag consumes the next word, and "--flag=value" consumes none. A padded " dir " is
  // trimmed and an empty word is passed over. An unknown flag consumes nothing, and a value flag
  // at the end leaves no directory. "--limit" is absent from the help record, so its "5" is the
  // directory.
  const std::pair<Words, const char*> positional[] = {
      {{"--app-id", "x", "dir"}, "dir"},
      {{"--build", "remote", " dir "}, "dir"},
      {{"--name=x", "--wait", "--prod", "--json", "", "dir"}, "dir"},
      {{"--full-stack", "--unknown", "dir", "other"}, "dir"},
      {{"--payment-price-credits", "5", "--database"}, ""},
      {{"--auth"}, ""},
      {{"--limit", "5"}, "5"},
  };
  for (const auto& [words, dirWord] : positional) EXPECT_EQ(firstDeployPositional(words), dirWord);
  for (const char* flag : {"--name", "--app-id", "--framework", "--target", "--build", "--database",
                           "--auth", "--payment-price-credits"}) {
    EXPECT_TRUE(deployTakesValueFlag(flag)) << flag;
    EXPECT_TRUE(deployTakesValueFlag(std::string(flag) + "=3")) << flag;
  }
  // Only exact flag names count, so "--names" does not take a value.
  for (const char* word : {"--names", "--wait", "--prod", "--json", "--full-stack",
                           "--with-database", "--with-payment", "--no-runtime-api", "--limit"}) {
    EXPECT_FALSE(deployTakesValueFlag(word)) << word;
  }
}

// Resolved against the working directory, with ".." collapsed, trailing slashes dropped and spaces
// kept. The root gives "/".
TEST(DeployDefaultName, TheLastElementOfTheAbsolutePath) {
  EXPECT_EQ(deployDefaultName("."), std::filesystem::current_path().filename().string());
  EXPECT_EQ(deployDefaultName("/srv/apps/../shop/"), "shop");
  EXPECT_EQ(deployDefaultName("/srv/my app//"), "my app");
  EXPECT_EQ(deployDefaultName("/"), "/");
}

TEST_F(DeployTest, LocalBuildRunsBeforeTheReleaseWithoutStreamingLogs) {
  // The manifest's " Local " selects local mode after trimming and ignoring case. Local is also
  // the default under --wait.
  writeProject("kelbrin.json", R"({"build":" Local "})");
  scriptRemoteRelease();
  ASSERT_TRUE(run({"PROJECT", "--wait"}));
  ASSERT_EQ(localBuilds.size(), 1u);
  EXPECT_EQ(localBuilds[0].reply, kBuildReply);
  EXPECT_TRUE(localBuilds[0].archiveExists);
  EXPECT_EQ(localBuilds[0].projectDir, project);
  // The local build saw the archive while it existed; afterwards it has been removed. Local mode
  // fetches no build logs.
  EXPECT_FALSE(std::filesystem::exists(localBuilds[0].archivePath));
  EXPECT_THAT(sent("POST", "/v1/app-builds").body, HasSubstr(R"("build_strategy":"local")"));
  for (const std::string& call : calls()) EXPECT_THAT(call, ::testing::Not(HasSubstr("/logs")));
  EXPECT_THAT(err(), HasSubstr("orvanta deploy: build queued app=app_1 build=bld_1\n"
                               "orvanta deploy: stage local_build_total started\n"
                               "orvanta deploy: stage local_build_total completed in 0s\n"
                               "orvanta deploy: stage deploy_release started\n"));
  EXPECT_THAT(err(),
              HasSubstr("create_build=0s local_build_total=0s deploy_release=2s total=2s\n"));
}

// The local build's error is returned unchanged and no build poll follows. local_build_total never
// finished, so it is missing from the summary, and the archive is still removed.
TEST_F(DeployTest, AFailedLocalBuildEndsTheDeploy) {
  scriptSource();
  localResult = Error("npm install failed: exit status 1");
  Status status = run({"PROJECT", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "npm install failed: exit status 1");
  EXPECT_EQ(count("GET", kBuildGet), 0u);
  EXPECT_THAT(err(), HasSubstr("create_build=0s total=0s\n"));
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// In local mode the ids are checked before any local work: there is no local_build_total stage and
// no "build queued" line. A reply that is not JSON also stops the run before the local build.
TEST_F(DeployTest, ALocalBuildReplyWithoutAnAppIDFailsBeforeAnyLocalWork) {
  const std::string reply = R"({"data":{"build":{"id":"bld_1"}}})";
  scriptSource(reply);
  Status status = run({"PROJECT", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "build response did not include app/build ids: " + reply);
  EXPECT_TRUE(localBuilds.empty());
  EXPECT_EQ(linesWith("local_build_total"), 0u);
  EXPECT_EQ(linesWith("build queued"), 0u);

  scriptSource("not json");
  Status notJSON = run({"PROJECT", "--wait"});
  ASSERT_FALSE(notJSON);
  EXPECT_TRUE(localBuilds.empty());
}

// In remote mode the ids are first read inside deploy_release, so that stage has started when the
// error comes.
TEST_F(DeployTest, RemoteBuildReplyWithoutIDsFailsInTheRelease) {
  scriptSource(R"({"data":{"app":{"id":"app_1"}}})");
  Status status = run({"PROJECT", "--build", "remote", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            R"(build response did not include app/build ids: {"data":{"app":{"id":"app_1"}}})");
  EXPECT_THAT(err(), HasSubstr("stage deploy_release started\n"));
  EXPECT_EQ(linesWith("build queued"), 0u);
}

// A storage 500 puts the trimmed body into the error. A scheme other than http or https, or a
// header value holding CR LF, is refused before any PUT; the header name is shown as "X-Meta". No
// case reaches validation, and each leaves no archive.
TEST_F(DeployTest, UploadFailuresLeaveNoArchiveBehind) {
  struct Case {
    std::string upload;  // the session's upload block
    std::size_t puts;    // storage requests sent
    std::string error;
  };
  const Case cases[] = {
      {R"("url":"http://platform.test/storage/src_1?sig=abc")", 1,
       "source upload failed with status 500: storage down"},
      {R"("url":"ftp://platform.test/storage/src_1?sig=abc")", 0,
       "source upload url must use http or https"},
      {R"("url":"http://platform.test/storage/src_1?sig=abc","headers":{"x-meta":"a\r\nb"})", 0,
       R"(source upload header "X-Meta" has an invalid value)"},
  };
  for (const Case& c : cases) {
    platform.clearRequests();
    scriptSession(c.upload);
    if (c.puts > 0) platform.on("PUT", kStorageTarget, FakeReply(500, "storage down\n"));
    Status status = run({"PROJECT", "--build", "remote", "--wait"});
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.error);
    EXPECT_EQ(count("PUT", kStorageTarget), c.puts);
    EXPECT_EQ(count("POST", "/v1/app-sources/src_1/complete"), 0u);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
  }
}

// The upload still happens before the missing source id is noticed. The summary therefore ends
// after upload_source, without validate_source.
TEST_F(DeployTest, ASessionWithoutASourceIDStopsAfterTheUpload) {
  platform.on(
      "POST", "/v1/app-sources/upload-url",
      FakeReply(200, R"({"success":true,"data":{"upload":{"url":"http://platform.test/s"}}})"));
  platform.on("PUT", "/s", FakeReply(200));
  Status status = run({"PROJECT", "--wait"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "source upload response did not include source id");
  EXPECT_THAT(calls(), ElementsAre("POST /v1/app-sources/upload-url", "PUT /s"));
  EXPECT_THAT(err(), HasSubstr("timing summary package_source=0s create_upload_session=0s "
                               "upload_source=0s total=0s\n"));
}

// With no API key the first request fails before anything is sent, and the packed archive is still
// removed.
TEST_F(DeployTest, WithoutAnAPIKeyTheFirstRequestFails) {
  env.unset("TARVEL_API_KEY");
  Status status = run({"PROJECT"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "run `orvanta login` or set TARVEL_API_KEY");
  EXPECT_EQ(platform.requestCount(), 0u);
  EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace orvanta::cli
