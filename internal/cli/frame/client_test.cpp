/*
 * Tests the platform client against loopback servers. The tests cover credential and base URL
 * resolution, headers and idempotency keys, target escaping, status and exchange errors,
 * time-outs, interrupt handling and the reply bound. ClientTest answers 200 "ok" to every method
 * unless a test routes a path, and its only() helpers return the single request a fake platform
 * recorded. A few tests run the built command through CLIRunner to see how an exchange failure
 * reaches stderr and the exit status.
 */
#include "internal/cli/frame/client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <re2/re2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "internal/support/crypto.h"
#include "internal/testsupport/cli_runner.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/process_probe.h"
#include "internal/testsupport/raw_loopback_server.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

using orvanta::testing::FakePlatform;
using orvanta::testing::FakeReply;
using orvanta::testing::RecordedRequest;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ClientTest : public testing::LoopbackCommandTest {
 protected:
  void SetUp() override {
    // Wildcard routes for every method, so tests register only the exact paths whose replies
    // matter to them.
    platform.on("GET", "*", FakeReply{200, "ok"});
    platform.on("POST", "*", FakeReply{200, "ok"});
    platform.on("PUT", "*", FakeReply{200, "ok"});
    platform.on("PATCH", "*", FakeReply{200, "ok"});
    platform.on("DELETE", "*", FakeReply{200, "ok"});
  }

  RecordedRequest only(const FakePlatform& server) const {
    auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    // An empty RecordedRequest when nothing arrived lets the caller's checks run on after the size
    // mismatch is reported.
    return requests.empty() ? RecordedRequest{} : requests.front();
  }
  RecordedRequest only() const { return only(platform); }
};

// The digest half of a generated idempotency key: sha256(path "|" input), 8 bytes.
std::string digestPart(const std::string& path, const std::string& input) {
  // 16 hex digits are the 8 digest bytes the client keeps.
  return sha256Hex(path + "|" + input).substr(0, 16);
}

void expectGeneratedKey(const std::string& key, const std::string& path, const std::string& input) {
  EXPECT_TRUE(RE2::FullMatch(key, "cli_[0-9a-f]{16}_[0-9a-f]{16}")) << key;
  // The digest starts at offset 21: "cli_" is 4 characters, the random part 16, and the underscore
  // 1.
  EXPECT_EQ(key.substr(21), digestPart(path, input)) << key;
}

TEST_F(ClientTest, ResolvesKeyAndBaseURLFromEnvironmentThenFile) {
  FakePlatform filePlatform;
  filePlatform.on("GET", "*", FakeReply{200, "ok"});
  const std::string envURL = platform.baseURL(), fileURL = filePlatform.baseURL();
  // TARVEL_API_KEY wins over API_KEY, which wins over the file's api_key, each trimmed with blank
  // ones skipped. TARVEL_BASE_URL wins over the file's api_base_url, with trailing slashes
  // dropped, so a lone "/" counts as unset.
  struct Case {
    const char* name;
    std::optional<std::string> tarvelKey, apiKey, baseURL;
    std::string fileKey;
    std::string expectedAuthorization;
    bool expectFileServer;
  } cases[] = {
      {"TARVEL_API_KEY wins", "tk", "ak", envURL, "fk", "Bearer tk", false},
      {"blank TARVEL_API_KEY falls to API_KEY", "   ", " ak ", envURL, "fk", "Bearer ak", false},
      {"file key when the environment has none", {}, {}, envURL, " fk ", "Bearer fk", false},
      {"environment key with the file's base URL", "tk", {}, {}, "fk", "Bearer tk", true},
      {"trailing slashes dropped", "tk", {}, envURL + "///", "fk", "Bearer tk", false},
      {"a lone slash counts as empty", "tk", {}, "/", "fk", "Bearer tk", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto setOrUnset = [&](const char* name, const std::optional<std::string>& value) {
      value ? env.set(name, *value) : env.unset(name);
    };
    setOrUnset("TARVEL_API_KEY", c.tarvelKey);
    setOrUnset("API_KEY", c.apiKey);
    setOrUnset("TARVEL_BASE_URL", c.baseURL);
    // The file always names filePlatform with a trailing slash, so cases that reach it also show
    // that slash dropped (the target is still /v1/ping).
    writeConfig(R"({"api_key":")" + c.fileKey + R"(","api_base_url":")" + fileURL + R"(/"})");
    platform.clearRequests();
    filePlatform.clearRequests();

    auto body = request(ctx, "GET", "/v1/ping");
    ASSERT_TRUE(body) << body.error().message();
    const FakePlatform& expected = c.expectFileServer ? filePlatform : platform;
    const FakePlatform& other = c.expectFileServer ? platform : filePlatform;
    EXPECT_EQ(other.requestCount(), 0u);
    RecordedRequest sent = only(expected);
    EXPECT_EQ(sent.target, "/v1/ping");
    EXPECT_EQ(sent.header("authorization"), c.expectedAuthorization);
  }
}

// A single space is not trimmed to empty, so the file's URL is not used, the request fails and
// neither server is reached.
TEST_F(ClientTest, ABlankBaseURLIsNotEmptyAndTheRequestFails) {
  FakePlatform filePlatform;
  writeConfig(R"({"api_base_url":")" + filePlatform.baseURL() + R"("})");
  env.set("TARVEL_BASE_URL", " ");
  EXPECT_FALSE(request(ctx, "GET", "/v1/ping"));
  EXPECT_EQ(platform.requestCount() + filePlatform.requestCount(), 0u);
}

// Accepts one connection and keeps the first line of what arrives: a stand-in
// proxy that shows where a request was headed without it leaving the machine.
class FirstLineCatcher {
 public:
  // Binds port 0 on loopback and reads back the port the kernel chose through getsockname.
  FirstLineCatcher() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "catcher cannot listen";
    }
    port_ = ntohs(address.sin_port);
    // The accept runs on its own thread so the request under test can block on the connection
    // meanwhile.
    thread_ = std::thread([this] { catchOne(); });
  }
  ~FirstLineCatcher() {
    // Joined before the close so the thread never polls a closed descriptor.
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string firstLine() {
    // Waits for the one connection or for the 10 s poll to lapse.
    thread_.join();
    // A no-op thread replaces the joined one so the destructor's join stays valid.
    thread_ = std::thread([] {});
    return line_;
  }

 private:
  void catchOne() {
    pollfd waiting{fd_, POLLIN, 0};
    // Gives up after 10 s without a connection, leaving the line empty.
    if (::poll(&waiting, 1, 10000) != 1) return;
    int client = ::accept(fd_, nullptr, nullptr);
    // Reads byte by byte up to the first CR, so line_ holds just the request line, which names the
    // target host.
    char c;
    while (::read(client, &c, 1) == 1 && c != '\r') line_ += c;
    ::close(client);
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string line_;
};

TEST_F(ClientTest, WithoutABaseURLTheDefaultPlatformIsAsked) {
  // The host part of the default URL: after "://" and up to the next slash.
  std::string host = defaultBaseURL().substr(defaultBaseURL().find("://") + 3);
  host = host.substr(0, host.find('/'));
  for (const char* baseURL : {"", "/"}) {
    SCOPED_TRACE(baseURL);
    FirstLineCatcher proxy;
    // Every proxy variable points at the catcher, so the request arrives there whichever one the
    // library honours and nothing leaves the machine.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy"}) {
      env.set(name, proxy.url());
    }
    // Both "" and "/" count as no base URL.
    env.set("TARVEL_BASE_URL", baseURL);
    EXPECT_FALSE(request(ctx, "GET", "/v1/ping"));  // the stand-in proxy hangs up
    EXPECT_THAT(proxy.firstLine(), HasSubstr(host));
  }
}

TEST_F(ClientTest, MissingKeyFailsBeforeAnyRequest) {
  env.unset("TARVEL_API_KEY");
  // An API_KEY of spaces is blank as well, so the key check fails before any exchange.
  env.set("API_KEY", "  ");
  auto result = request(ctx, "POST", "/v1/x", "{}");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "run `orvanta login` or set TARVEL_API_KEY");
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ClientTest, BodiesCarryJSONContentTypeAndOnlyPostGetsAnIdempotencyKey) {
  // A POST with an empty-string body still counts as having a body: it gets the JSON type and a
  // key whose digest input is empty. DELETE with a body gets the type but never a key.
  struct Case {
    const char* method;
    std::optional<std::string> body;
  } cases[] = {{"GET", {}},   {"DELETE", {}},  {"POST", "{\"a\":1}"}, {"POST", ""},
               {"PUT", "{}"}, {"PATCH", "{}"}, {"DELETE", "{}"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.body ? " with body " + *c.body : " without body"));
    platform.clearRequests();
    ASSERT_TRUE(request(ctx, c.method, "/v1/things?x=1", c.body));
    RecordedRequest sent = only();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.header("authorization"), "Bearer test-key");
    EXPECT_EQ(sent.header("content-type"), c.body ? "application/json" : "");
    EXPECT_EQ(sent.body, c.body.value_or(""));
    // No request asks for 100-continue, with or without a body.
    EXPECT_FALSE(sent.hasHeader("expect"));
    if (std::string(c.method) == "POST") {
      expectGeneratedKey(sent.header("idempotency-key"), "/v1/things?x=1", c.body.value_or(""));
    } else {
      EXPECT_FALSE(sent.hasHeader("idempotency-key"));
    }
  }
}

// Without a body the POST still declares Content-Length 0, with no chunked encoding and no content
// type.
TEST_F(ClientTest, BodylessPostSendsLengthZeroAndNoContentType) {
  ASSERT_TRUE(request(ctx, "POST", "/v1/apps/a/restart"));
  RecordedRequest sent = only();
  EXPECT_EQ(sent.header("content-length"), "0");
  EXPECT_FALSE(sent.hasHeader("content-type"));
  EXPECT_FALSE(sent.hasHeader("expect"));
  EXPECT_FALSE(sent.hasHeader("transfer-encoding"));
  expectGeneratedKey(sent.header("idempotency-key"), "/v1/apps/a/restart", "");
}

TEST_F(ClientTest, LargeBodiesGoWithoutExpectContinue) {
  // A body of over 3 MiB, still sent straight away without an Expect header.
  std::string big = "\"" + std::string(3 << 20, 'x') + "\"";
  ASSERT_TRUE(request(ctx, "PUT", "/v1/big", big));
  RecordedRequest sent = only();
  EXPECT_FALSE(sent.hasHeader("expect"));
  EXPECT_EQ(sent.body, big);
}

TEST_F(ClientTest, GeneratedKeysDifferPerRequestButShareTheDigest) {
  // The random parts make two keys for one input differ while their digest halves match.
  std::string first = cliIdempotencyKey(env, clock, "/v1/x", "in");
  std::string second = cliIdempotencyKey(env, clock, "/v1/x", "in");
  expectGeneratedKey(first, "/v1/x", "in");
  expectGeneratedKey(second, "/v1/x", "in");
  EXPECT_NE(first, second);
  EXPECT_EQ(digestPart("/v1/x", "in"), sha256Hex("/v1/x|in").substr(0, 16));
}

TEST_F(ClientTest, WithoutRandomBytesTheKeyTakesTheClocksNanoseconds) {
  auto failing = [](std::size_t) -> Result<std::string> { return Error("no entropy"); };
  // 1767225600 s and 42 ns become 1767225600000000042 in the key; one second later the part is
  // 1767225601000000042.
  clock.setWallTime(Timestamp{1767225600, 42});
  EXPECT_EQ(cliIdempotencyKey(env, clock, "/v1/x", "in", failing),
            "cli_1767225600000000042_" + digestPart("/v1/x", "in"));
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(cliIdempotencyKey(env, clock, "/v1/x", "in", failing),
            "cli_1767225601000000042_" + digestPart("/v1/x", "in"));
}

TEST_F(ClientTest, FixedIdempotencyKeyIsTrimmedAndOnlyOnPost) {
  // The spaces and tab are trimmed; the fixed key goes on both POSTs, with or without a body, and
  // never on GET.
  env.set("TARVEL_IDEMPOTENCY_KEY", "  fixed-key \t");
  ASSERT_TRUE(request(ctx, "POST", "/v1/a", "{}"));
  ASSERT_TRUE(request(ctx, "POST", "/v1/b"));
  ASSERT_TRUE(request(ctx, "GET", "/v1/c"));
  auto sent = platform.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].header("idempotency-key"), "fixed-key");
  EXPECT_EQ(sent[1].header("idempotency-key"), "fixed-key");
  EXPECT_FALSE(sent[2].hasHeader("idempotency-key"));
}

TEST_F(ClientTest, CallerHeadersAreCanonicalAndBlankOnesAreDropped) {
  // The lower-case idempotency-key is taken as the Idempotency-Key, so none is generated, and the
  // whitespace-only X-Empty is dropped.
  HeaderMap headers{{"idempotency-key", "mine"}, {"X-Empty", "  "}, {"x-trace-ID", " t 1 "}};
  ASSERT_TRUE(requestWithReader(ctx, "POST", "/v1/x", std::nullopt, headers, ""));
  RecordedRequest sent = only();
  EXPECT_EQ(sent.header("idempotency-key"), "mine");
  EXPECT_FALSE(sent.hasHeader("x-empty"));
  EXPECT_EQ(sent.header("x-trace-id"), "t 1");  // the server trims the value's edges

  platform.clearRequests();
  // A blank caller key is dropped like any blank header, so a key is generated from the path and
  // "z".
  ASSERT_TRUE(
      requestWithReader(ctx, "POST", "/v1/x", std::nullopt, {{"Idempotency-Key", " "}}, "z"));
  expectGeneratedKey(only().header("idempotency-key"), "/v1/x", "z");
}

TEST_F(ClientTest, MultipartGoesAsPostWithTheGivenContentType) {
  const std::string form =
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\n"
      "hello\r\n--b--\r\n";
  // The digest is taken over "digest-input", not over the form bytes.
  auto sentForm = requestMultipart(ctx, "/v1/files", bodyFromBytes(form),
                                   "multipart/form-data; boundary=b", "digest-input");
  ASSERT_TRUE(sentForm) << sentForm.error().message();
  RecordedRequest sent = only();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("content-type"), "multipart/form-data; boundary=b");
  EXPECT_EQ(sent.body, form);
  expectGeneratedKey(sent.header("idempotency-key"), "/v1/files", "digest-input");
}

TEST_F(ClientTest, HeaderValuesWithLineBreaksAreRefusedBeforeSending) {
  // Each value carries one control byte (CR, LF, NUL, vertical tab, ESC or DEL). The exchange
  // refuses the header by name before anything is sent, and the message begins with the request's
  // prefix.
  struct Case {
    const char* name;
    std::string variable, value;
    HeaderMap headers;
    std::string expected;
  } cases[] = {
      {"key with CR LF",
       "TARVEL_API_KEY",
       "abc\r\nX-Evil: 1",
       {},
       "request to POST /v1/x failed: invalid value for header \"Authorization\""},
      {"fixed idempotency key with LF",
       "TARVEL_IDEMPOTENCY_KEY",
       "a\nb",
       {},
       "request to POST /v1/x failed: invalid value for header \"Idempotency-Key\""},
      {"caller header with NUL",
       "",
       "",
       {{"X-Note", std::string("a\0b", 3)}},
       "request to POST /v1/x failed: invalid value for header \"X-Note\""},
      {"key with a vertical tab",
       "TARVEL_API_KEY",
       "abc\vdef",
       {},
       "request to POST /v1/x failed: invalid value for header \"Authorization\""},
      {"caller header with ESC",
       "",
       "",
       {{"X-Note", "\x1b[31mred"}},
       "request to POST /v1/x failed: invalid value for header \"X-Note\""},
      {"caller header with DEL",
       "",
       "",
       {{"X-Note", "a\x7f"}},
       "request to POST /v1/x failed: invalid value for header \"X-Note\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment is restored before the checks so the next case starts from the fixture's
    // variables.
    Environment saved = env;
    if (!c.variable.empty()) env.set(c.variable, c.value);
    auto result = requestWithReader(ctx, "POST", "/v1/x", std::nullopt, c.headers, "");
    env = saved;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.expected);
  }
  env.unset("TARVEL_API_KEY");
  // The JSON escape puts a real CR in the file's key, so a key read from the configuration is
  // refused in the same way.
  writeConfig("{\"api_key\":\"file\\rkey\"}");
  auto fromFile = request(ctx, "GET", "/v1/x");
  ASSERT_FALSE(fromFile);
  EXPECT_EQ(fromFile.error().message(),
            "request to GET /v1/x failed: invalid value for header \"Authorization\"");
  // None of the seven attempts reached the platform.
  EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(ClientTest, TargetsArriveAsTypedWithBlanksAndHighBytesEscaped) {
  // Dot segments and double slashes arrive unchanged. Spaces become %20 and the bytes \xc3\xa9
  // become %C3%A9, while an existing %2F stays as it is.
  struct Case {
    std::string path, arrives;
  } cases[] = {
      {"/v1/x/../y", "/v1/x/../y"},
      {"/v1/./a//b", "/v1/./a//b"},
      {"/v1/a b", "/v1/a%20b"},
      {"/v1/caf\xc3\xa9?q=a b&r=%2F", "/v1/caf%C3%A9?q=a%20b&r=%2F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    platform.clearRequests();
    ASSERT_TRUE(request(ctx, "GET", c.path));
    EXPECT_EQ(only().target, c.arrives);
  }
}

TEST_F(ClientTest, StatusOutside2xxIsAnErrorWithTheTrimmedBody) {
  // Error bodies are trimmed of surrounding spaces and line ends in the message that follows the
  // status.
  platform.on("GET", "/v1/missing", FakeReply{404, "not found\n"});
  platform.on("GET", "/v1/broken", FakeReply{500, "  {\"error\":\"boom\"}\r\n"});
  platform.on("DELETE", "/v1/gone", FakeReply{204});
  platform.on("GET", "/v1/moved", FakeReply{304});

  auto missing = request(ctx, "GET", "/v1/missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "request failed with status 404: not found");
  EXPECT_EQ(missing.error().httpStatus(), 404);

  auto broken = request(ctx, "GET", "/v1/broken");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "request failed with status 500: {\"error\":\"boom\"}");
  EXPECT_EQ(broken.error().httpStatus(), 500);

  // 204 with no body succeeds with an empty string, but 304 is outside 2xx and fails, keeping its
  // status.
  auto gone = request(ctx, "DELETE", "/v1/gone");
  ASSERT_TRUE(gone) << gone.error().message();
  EXPECT_EQ(*gone, "");

  auto moved = request(ctx, "GET", "/v1/moved");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().httpStatus(), 304);
}

TEST_F(ClientTest, RequestTimeoutFromTheEnvironment) {
  // "1h30m" shows compound units adding to 90 minutes, and "250ms" shows sub-second settings are
  // kept.
  struct Case {
    std::optional<std::string> value;
    Duration expected;
  } cases[] = {{{}, std::chrono::seconds(30)},           {"0", std::chrono::seconds(30)},
               {"-1s", std::chrono::seconds(30)},        {"soon", std::chrono::seconds(30)},
               {" 2m ", std::chrono::minutes(2)},        {"1h30m", std::chrono::minutes(90)},
               {"250ms", std::chrono::milliseconds(250)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    c.value ? env.set("TARVEL_REQUEST_TIMEOUT", *c.value) : env.unset("TARVEL_REQUEST_TIMEOUT");
    EXPECT_EQ(requestTimeout(env), c.expected);
  }
}

TEST_F(ClientTest, ASlowReplyRunsIntoTheTimeout) {
  // The reply is held for 20 s; the 200 ms time-out must end the request well inside the 10 s
  // bound checked below.
  platform.on("GET", "/v1/slow", FakeReply{200, "late", {}, std::chrono::seconds(20)});
  env.set("TARVEL_REQUEST_TIMEOUT", "200ms");
  auto started = std::chrono::steady_clock::now();
  auto result = request(ctx, "GET", "/v1/slow");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().timedOut());
  EXPECT_THAT(result.error().message(), StartsWith("request to GET /v1/slow failed: "));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  // An explicit time-out wins over the environment; zero falls back to it.
  auto explicitOne = requestWithReaderTimeout(ctx, "GET", "/v1/slow", std::nullopt, {},
                                              std::chrono::milliseconds(100), "");
  EXPECT_TRUE(!explicitOne && explicitOne.error().timedOut());
  // Zero falls back to the environment's 200 ms, so this request times out as well instead of
  // waiting the full 20 s.
  auto zero = requestWithReaderTimeout(ctx, "GET", "/v1/slow", std::nullopt, {}, Duration(0), "");
  EXPECT_TRUE(!zero && zero.error().timedOut());
}

TEST_F(ClientTest, AnInterruptCutsOffTheRequestUnderWayAndStartsNoOther) {
  platform.on("GET", "/v1/held", FakeReply::held());
  // The interrupter waits until the held request has reached the platform before cancelling, so
  // the cut happens during the exchange, not before it starts.
  std::thread interrupter([this] {
    if (testing::eventually([this] { return platform.requestCount() == 1; })) {
      interrupts.cancellation().cancel();
    }
  });
  auto held = request(ctx, "GET", "/v1/held");
  interrupter.join();
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().message(), "request to GET /v1/held failed: request cancelled");
  EXPECT_FALSE(held.error().timedOut());

  // The cancellation stays thrown: the next request fails with the same text, and the count stays
  // at 1.
  auto next = request(ctx, "POST", "/v1/next", "{}");
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().message(), "request to POST /v1/next failed: request cancelled");
  EXPECT_EQ(platform.requestCount(), 1u);

  // The last report a command owes still goes out, as JSON with a key.
  ASSERT_TRUE(requestAfterInterrupt(ctx, "POST", "/v1/last", R"({"reason":"x"})"));
  RecordedRequest last = platform.requests().back();
  EXPECT_EQ(last.target, "/v1/last");
  EXPECT_EQ(last.body, R"({"reason":"x"})");
  EXPECT_EQ(last.header("content-type"), "application/json");
  expectGeneratedKey(last.header("idempotency-key"), "/v1/last", R"({"reason":"x"})");
}

TEST_F(ClientTest, ASignalThatSaysStopNowCutsOffTheLastReportToo) {
  platform.on("POST", "/v1/last", FakeReply::held());
  // The ordinary interrupt is thrown first; the last report ignores it, and only stopNow, thrown
  // once the report is under way, cuts it off.
  interrupts.cancellation().cancel();
  std::thread stopper([this] {
    if (testing::eventually([this] { return platform.requestCount() == 1; })) {
      interrupts.stopNow().cancel();
    }
  });
  auto last = requestAfterInterrupt(ctx, "POST", "/v1/last", "{}");
  stopper.join();
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().message(), "request to POST /v1/last failed: request cancelled");
  EXPECT_FALSE(last.error().timedOut());
  // After stopNow no further report starts, so the count stays at 1.
  auto another = requestAfterInterrupt(ctx, "POST", "/v1/another", "{}");
  ASSERT_FALSE(another);
  EXPECT_EQ(platform.requestCount(), 1u);
}

class ClientLimitTest : public testing::CommandTest {};

TEST_F(ClientLimitTest, TheLastReportAfterAnInterruptHasAShortTimeOut) {
  env.set("TARVEL_API_KEY", "k");
  env.set("TARVEL_BASE_URL", platform.baseURL());
  platform.on("POST", "/v1/last", FakeReply(200, "{}"));
  // The ordinary interrupt is thrown, yet both reports still succeed.
  interrupts.cancellation().cancel();
  ASSERT_TRUE(requestAfterInterrupt(ctx, "POST", "/v1/last", "{}"));
  env.set("TARVEL_REQUEST_TIMEOUT", "2s");
  ASSERT_TRUE(requestAfterInterrupt(ctx, "POST", "/v1/last", "{}"));
  // timeouts() records each exchange's limit in order: 5 s while the environment is unset, then
  // the smaller 2 s.
  EXPECT_EQ(platform.timeouts(), (std::vector<Duration>{afterInterruptTimeout, 2s}));
}

// The authenticated path and the login path both pass platformReplyMaxBytes, 256 MiB, to the
// exchange.
TEST_F(ClientLimitTest, EveryPlatformReplyIsBounded) {
  env.set("TARVEL_API_KEY", "k");
  env.set("TARVEL_BASE_URL", platform.baseURL());
  platform.on("GET", "/v1/a", FakeReply(200, "{}"));
  platform.on("POST", "/v1/b", FakeReply(200, "{}"));
  ASSERT_TRUE(request(ctx, "GET", "/v1/a"));
  ASSERT_TRUE(platformRequest(ctx, "POST", platform.baseURL(), "/v1/b", "{}"));
  EXPECT_EQ(platform.replyLimits(),
            (std::vector<std::size_t>{platformReplyMaxBytes, platformReplyMaxBytes}));
}

// Every way the exchange itself can fail, through libcurl against loopback
// servers: the request is named, followed by the library's own text.
TEST_F(ClientTest, EveryFailedExchangeNamesMethodAndPath) {
  int closedPort;
  {
    FakePlatform closed;
    // The platform is destroyed at the end of the block, leaving a port that nothing listens on.
    closedPort = closed.port();
  }
  testing::RawLoopbackServer silent(testing::RawLoopbackServer::behaviour::silent);
  testing::RawLoopbackServer resetting(testing::RawLoopbackServer::behaviour::reset);
  FakePlatform redirecting;
  // This route redirects to itself, so it loops until the library's limit of 10.
  redirecting.on("GET", "/v1/auth/whoami", FakeReply{302, "", {{"Location", "/v1/auth/whoami"}}});
  // Redirects to other schemes are expected to fail rather than be followed.
  redirecting.on("GET", "/v1/ftp", FakeReply{302, "", {{"Location", "ftp://127.0.0.1/x"}}});
  redirecting.on("POST", "/v1/file", FakeReply{307, "", {{"Location", "file:///etc/passwd"}}});
  // TLS spoken to the fake platform's plain HTTP port produces an SSL error.
  const std::string plainAsTLS = "https://127.0.0.1:" + std::to_string(platform.port());
  struct Case {
    const char* name;
    std::string baseURL;
    const char* method;
    const char* path;
    const char* timeout;
    const char* libraryText;  // a piece of the library's text
    bool timedOut;
  } cases[] = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort), "PATCH",
       "/v1/thing?x=1", "30s", "Failed to connect", false},
      {"connection reset", resetting.baseURL(), "GET", "/v1/auth/whoami", "30s", "reset", false},
      // The server never answers; only the short time-out ends the wait.
      {"time-out", silent.baseURL(), "POST", "/v1/slow", "100ms", "timed out", true},
      {"redirect limit", redirecting.baseURL(), "GET", "/v1/auth/whoami", "30s",
       "Maximum (10) redirects followed", false},
      {"redirect to ftp", redirecting.baseURL(), "GET", "/v1/ftp", "30s", "ftp", false},
      {"redirect to file", redirecting.baseURL(), "POST", "/v1/file", "30s", "file", false},
      {"TLS to a plain-text server", plainAsTLS, "GET", "/v1/auth/whoami", "30s", "SSL", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set("TARVEL_BASE_URL", c.baseURL);
    env.set("TARVEL_REQUEST_TIMEOUT", c.timeout);
    std::optional<std::string> body;
    // Every method except GET carries a JSON body.
    if (std::string_view(c.method) != "GET") body = "{}";
    auto result = request(ctx, c.method, c.path, body);
    ASSERT_FALSE(result) << *result;
    const std::string prefix = std::string("request to ") + c.method + " " + c.path + " failed: ";
    const std::string& message = result.error().message();
    EXPECT_THAT(message, StartsWith(prefix));
    EXPECT_GT(message.size(), prefix.size());
    EXPECT_THAT(message.substr(prefix.size()), HasSubstr(c.libraryText));
    EXPECT_EQ(result.error().timedOut(), c.timedOut) << message;
    // None of these failures counts as a broken reply body.
    EXPECT_FALSE(result.error().inReplyBody()) << message;
  }
}

TEST(ClientCommands, ARedirectLoopFailsWhoamiNamingTheRequest) {
  FakePlatform looping;
  // Every GET redirects to whoami, so the command loops to the limit, exits with 1, leaves stdout
  // empty and prints the named failure after "orvanta: ".
  looping.on("GET", "*", FakeReply{302, "", {{"Location", "/v1/auth/whoami"}}});
  testing::CLIRunner runner;
  runner.useBaseURL(looping.baseURL());
  runner.useAPIKey("k");
  auto outcome = runner.run({"whoami"});
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.stdoutText, "");
  EXPECT_THAT(outcome.stderrText,
              StartsWith("orvanta: request to GET /v1/auth/whoami failed: Number of redirects hit "
                         "maximum amount: Maximum (10) redirects followed"));
}

TEST_F(ClientTest, AReplyCutInItsHeaderBlockFailsTheExchangeAndABrokenBodyIsItsOwnError) {
  // Declares 100 bytes of body but sends only 7 after the headers.
  const std::string shortBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\"";
  struct Case {
    const char* name;
    FakeReply reply;
    // When true, the header block never completed, and the failure is the exchange's, named by the
    // request prefix. When false, the headers arrived and the body's failure is its own error,
    // with no prefix and inReplyBody set.
    bool wrapped;
  } cases[] = {
      {"ends inside a header line", FakeReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Ty"), true},
      {"only the status line", FakeReply::rawBytes("HTTP/1.1 200 OK\r\n"), true},
      {"a body without the blank line",
       FakeReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n{}"), true},
      {"nothing at all", FakeReply::rawBytes(""), true},
      {"a body shorter than its length", FakeReply::rawBytes(shortBody), false},
      {"a body that stalls", FakeReply::rawBytes(shortBody, std::chrono::seconds(20)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the stalled body meets its time-out; the others end well before theirs.
    env.set("TARVEL_REQUEST_TIMEOUT", c.reply.holdOpen > Duration(0) ? "2s" : "30s");
    platform.on("GET", "/v1/auth/whoami", c.reply);
    auto result = request(ctx, "GET", "/v1/auth/whoami");
    ASSERT_FALSE(result) << *result;
    if (c.wrapped) {
      EXPECT_THAT(result.error().message(), StartsWith("request to GET /v1/auth/whoami failed: "));
    } else {
      EXPECT_THAT(result.error().message(), Not(HasSubstr("request to")));
      EXPECT_TRUE(result.error().inReplyBody());
    }
  }
}

TEST(ClientCommands, RepliesCutInTheirHeaderBlockFailEveryCommand) {
  FakePlatform cut;
  // A header block cut off mid-line fails each listed command alike, the --json form included.
  cut.on("GET", "*", FakeReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Ty"));
  testing::CLIRunner runner;
  runner.useBaseURL(cut.baseURL());
  runner.useAPIKey("k");
  const std::vector<std::vector<std::string>> commands = {
      {"whoami"}, {"whoami", "--json"}, {"capabilities", "list"}, {"credits", "balance"}};
  for (const auto& words : commands) {
    SCOPED_TRACE(::testing::PrintToString(words));
    auto outcome = runner.run(words);
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.stdoutText, "");
    EXPECT_THAT(outcome.stderrText, StartsWith("orvanta: request to GET /v1/"));
  }
}

TEST_F(ClientTest, PlatformRequestIsUnauthenticatedWithItsOwnTimeout) {
  platform.on("POST", "/v1/cli/sessions",
              FakeReply{201, "{\"id\":\"s\"}", {}, std::chrono::milliseconds(400)});
  platform.on("GET", "/v1/cli/sessions/s", FakeReply{410, " expired \n"});
  env.set("TARVEL_REQUEST_TIMEOUT", "50ms");

  auto created = platformRequest(ctx, "POST", platform.baseURL(), "/v1/cli/sessions", "{}");
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_EQ(*created, "{\"id\":\"s\"}");
  RecordedRequest sent = only();
  EXPECT_FALSE(sent.hasHeader("authorization"));
  EXPECT_FALSE(sent.hasHeader("idempotency-key"));
  EXPECT_EQ(sent.header("content-type"), "application/json");

  auto polled = platformRequest(ctx, "GET", platform.baseURL(), "/v1/cli/sessions/s");
  ASSERT_FALSE(polled);
  // The 410 body is trimmed, and the message carries the login path's own prefix.
  EXPECT_EQ(polled.error().message(), "platform request failed with status 410: expired");
  EXPECT_EQ(polled.error().httpStatus(), 410);
  // A GET without a body sends no Content-Type.
  EXPECT_FALSE(platform.requests().back().hasHeader("content-type"));
}

}  // namespace
}  // namespace orvanta::cli
