// Every HTTPS exchange of the tool trusts what the environment names: the
// platform requests, the login's requests, the storage upload and a worker's
// local endpoint, all through libcurl against a server whose authority only
// SSL_CERT_FILE names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "internal/cli/agents/worker.h"
#include "internal/cli/apps/source_upload.h"
#include "internal/cli/frame/client.h"
#include "internal/testsupport/command_fixture.h"
#include "internal/testsupport/test_certificates.h"
#include "internal/testsupport/tls_server.h"

namespace orvanta::cli {
namespace {

using ::testing::HasSubstr;
using testing::sharedTestCertificates;
using testing::TLSLoopbackServer;

// ContextParts is built with an empty base URL because base classes are constructed before the
// server member exists. The members certs, server, archive and ctx are then built in declaration
// order.
class HTTPSTrustTest : public ::testing::Test, public testing::ContextParts {
 protected:
  // The server starts after the parts, so the base URL is set once it runs.
  HTTPSTrustTest() : ContextParts("") {
    env.set("TARVEL_BASE_URL", server.baseURL());
    // The storage-upload site reads this file, so it has to exist before any site runs.
    std::ofstream(archive) << "archive bytes";
  }

  // Each exchange site, answering what it got back or its error.
  struct site {
    const char* name;
    std::function<Status(HTTPSTrustTest&)> exchange;
  };
  // Each site reaches HTTPS through its own entry point. A trust setting honoured on one path and
  // skipped on another therefore fails under that site's trace name.
  static std::vector<site> sites() {
    return {
        {"platform request",
         [](HTTPSTrustTest& t) -> Status {
           ORV_ASSIGN_OR_RETURN(std::string body, request(t.ctx, "GET", "/v1/auth/whoami"));
           // The loopback server must answer the body "secure". Any other body becomes an error,
           // so the check fails even when the exchange itself succeeds.
           return t.expectSecure(body);
         }},
        {"login request",
         [](HTTPSTrustTest& t) -> Status {
           ORV_ASSIGN_OR_RETURN(std::string body, platformRequest(t.ctx, "POST", t.server.baseURL(),
                                                                  "/api/cli/login/start"));
           return t.expectSecure(body);
         }},
        {"storage upload",
         [](HTTPSTrustTest& t) -> Status {
           // The upload returns no body to check, so a successful status alone shows the exchange
           // went through.
           return uploadArchive(t.ctx, {"PUT", t.server.baseURL() + "/storage/src_1", {}},
                                t.archive);
         }},
        {"worker endpoint",
         [](HTTPSTrustTest& t) -> Status {
           // The 30-second deadline bounds the call, paired with the fixture's cancellation
           // source.
           ORV_ASSIGN_OR_RETURN(
               JSON reply,
               postLocalJSON(t.ctx, {t.interrupts.cancellation(), std::chrono::seconds(30)},
                             t.server.baseURL() + "/v1/chat", JSON::object()));
           // value() falls back to an empty string when the reply has no "body" key, and an empty
           // string then fails expectSecure.
           return t.expectSecure(reply.value("body", ""));
         }},
    };
  }
  Status expectSecure(const std::string& body) const {
    if (body == "secure") return okStatus();
    return Error("unexpected reply " + body);
  }

  // caFile is the authority file that the tests put into SSL_CERT_FILE. serverCert is what the
  // loopback server presents.
  const testing::TestCertificates& certs = sharedTestCertificates();
  TLSLoopbackServer server{certs.serverCert, certs.serverKey};
  const std::string archive = dir / "source.tar.gz";
  // The real curl transport and the system process runner are used instead of fakes, so
  // certificate trust is settled by libcurl against the live server.
  Context ctx{console, clock,      env, curlTransport(), systemProcessRunner(),
              browser, interrupts, heap};
};

TEST_F(HTTPSTrustTest, EveryExchangeTrustsTheNamedAuthorityAndOnlyThen) {
  for (const site& s : sites()) {
    SCOPED_TRACE(s.name);
    // The previous site left the variable set, so it is removed first to make each untrusted
    // attempt start clean.
    env.unset("SSL_CERT_FILE");
    Status untrusted = s.exchange(*this);
    ASSERT_FALSE(untrusted);
    // This message shows the connection was made and then failed at certificate verification, not
    // earlier.
    EXPECT_THAT(untrusted.error().message(), HasSubstr("unable to get local issuer certificate"));
    env.set("SSL_CERT_FILE", certs.caFile);
    Status trusted = s.exchange(*this);
    EXPECT_TRUE(trusted) << trusted.error().message();
  }
}

// Nothing ever creates missing.pem in dir, so opening it has to fail.
TEST_F(HTTPSTrustTest, AMissingFileFailsEveryExchangeBeforeItIsSent) {
  const std::string missing = dir / "missing.pem";
  env.set("SSL_CERT_FILE", missing);
  for (const site& s : sites()) {
    SCOPED_TRACE(s.name);
    Status failed = s.exchange(*this);
    ASSERT_FALSE(failed);
    // The message is matched exactly and is the same for every site, so all four entry points
    // report an unreadable file in one way.
    EXPECT_EQ(failed.error().message(),
              "SSL_CERT_FILE: open " + missing + ": No such file or directory");
  }
  // A count of zero shows that no site got as far as sending a request with the unreadable
  // setting.
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace orvanta::cli
