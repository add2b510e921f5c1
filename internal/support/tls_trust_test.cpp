/*
 * Tests the trust settings end to end. Each case builds an Environment, sends one GET through
 * newExchange and httpSend to a loopback TLS server, and checks either the reply or the text of
 * the refusal. Request counts on the servers show that a refused handshake or an unusable setting
 * stops the exchange before any request reaches a server. The last test calls holdsPEMCertificate
 * directly on texts built from the shared test certificates.
 */
#include "internal/support/tls_trust.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "internal/support/http.h"
#include "internal/testsupport/temp_dir.h"
#include "internal/testsupport/test_certificates.h"
#include "internal/testsupport/tls_server.h"

namespace orvanta {
namespace {

using ::testing::HasSubstr;
using testing::sharedTestCertificates;
using testing::TLSLoopbackServer;

// Shared by every fetch, so the 30-second timeout set in fetch bounds each exchange.
const Cancellation noCancel = Cancellation::never(systemClock());

// Sets only the named variables; the cases that pass {} get an environment naming none of them,
// which leaves the system's authorities alone in force.
Environment environmentOf(std::initializer_list<std::pair<const char*, std::string>> variables) {
  Environment env;
  for (const auto& [name, value] : variables) env.set(name, value);
  return env;
}

// One GET of the server through libcurl with the trust settings of `env`.
Result<HTTPReply> fetch(const std::string& url, const Environment& env) {
  // The trust variables reach the exchange only through `.environment`. A setting that
  // trustSettingsFrom rejects therefore comes back here as the exchange's error, with the same
  // message, as the second test compares.
  ORV_ASSIGN_OR_RETURN(HTTPExchange exchange, newExchange("GET", url,
                                                          {.environment = env,
                                                           .cancellation = noCancel,
                                                           .maxReplyBytes = 1024,
                                                           .statusFailure = "status"}));
  exchange.timeout = std::chrono::seconds(30);
  return httpSend(exchange);
}

// A verified exchange succeeds only when the environment trusts the server's
// authority, and the certificate names the host and has not expired.
TEST(TrustSettings, EachVariableTrustsAndVerificationStillRefuses) {
  const auto& certs = sharedTestCertificates();
  TLSLoopbackServer good(certs.serverCert, certs.serverKey);
  TLSLoopbackServer wrongName(certs.wrongNameCert, certs.wrongNameKey);
  TLSLoopbackServer expired(certs.expiredCert, certs.expiredKey);
  // One exchange and its expected outcome; `refusal` is matched as a substring of the error
  // message, not the whole message.
  struct Case {
    const char* name;
    const TLSLoopbackServer& server;
    Environment env;
    const char* refusal;  // nullptr: trusted
  } cases[] = {
      {"the system's authorities only", good, {}, "unable to get local issuer certificate"},
      {"SSL_CERT_FILE", good, environmentOf({{"SSL_CERT_FILE", certs.caFile}}), nullptr},
      {"SSL_CERT_DIR", good, environmentOf({{"SSL_CERT_DIR", certs.hashedDir}}), nullptr},
      {"NODE_EXTRA_CA_CERTS", good, environmentOf({{"NODE_EXTRA_CA_CERTS", certs.caFile}}),
       nullptr},
      {"another authority in SSL_CERT_FILE", good,
       environmentOf({{"SSL_CERT_FILE", certs.otherCAFile}}),
       "unable to get local issuer certificate"},
      {"NODE_EXTRA_CA_CERTS beside another SSL_CERT_FILE", good,
       environmentOf({{"SSL_CERT_FILE", certs.otherCAFile}, {"NODE_EXTRA_CA_CERTS", certs.caFile}}),
       nullptr},
      {"a certificate for another name", wrongName,
       environmentOf({{"SSL_CERT_FILE", certs.caFile}}),
       "no alternative certificate subject name matches target host name '127.0.0.1'"},
      {"an expired certificate", expired, environmentOf({{"SSL_CERT_FILE", certs.caFile}}),
       "certificate has expired"},
  };
  // The pairs of cases show the rules: otherCAFile alone as SSL_CERT_FILE is refused, and adding
  // caFile through NODE_EXTRA_CA_CERTS makes it pass, so the extra file adds to the bundle in
  // force rather than replacing it. The wrong-name and expired servers are refused even though
  // caFile is trusted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = fetch(c.server.baseURL(), c.env);
    if (c.refusal == nullptr) {
      // The message is streamed so that an unexpected failure shows why.
      ASSERT_TRUE(reply) << reply.error().message();
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(reply->body, "secure");
    } else {
      ASSERT_FALSE(reply);
      EXPECT_THAT(reply.error().message(), HasSubstr(c.refusal));
    }
  }
  // Both refusals happen during the TLS handshake, before a request is written, so neither server
  // counted one.
  EXPECT_EQ(wrongName.requestCount() + expired.requestCount(), 0u);
}

// A named file or directory that cannot serve is an error naming the
// variable and the path, before anything is sent.
TEST(TrustSettings, ANamedFileOrDirectoryThatCannotServeIsAnError) {
  const auto& certs = sharedTestCertificates();
  // Each path below fails in a different way: missing, a FIFO that exists but is not a regular
  // file, and a directory whose only entry has a hashed-style name but holds no certificate, so
  // the check must look at contents, not names alone.
  testing::TempDir dir;
  const std::string missing = dir / "missing.pem";
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string emptyDir = dir / "empty";
  std::filesystem::create_directory(emptyDir);
  std::ofstream(emptyDir + "/0123abcd.0") << "no certificate here\n";
  struct Case {
    const char* variable;
    std::string value;
    std::string error;
  } cases[] = {
      {"SSL_CERT_FILE", missing, "SSL_CERT_FILE: open " + missing + ": No such file or directory"},
      {"SSL_CERT_FILE", certs.notACertificateFile,
       "SSL_CERT_FILE: " + certs.notACertificateFile + " holds no PEM certificate"},
      {"SSL_CERT_FILE", fifo, "SSL_CERT_FILE: read " + fifo + ": not a regular file"},
      {"NODE_EXTRA_CA_CERTS", missing,
       "NODE_EXTRA_CA_CERTS: open " + missing + ": No such file or directory"},
      {"NODE_EXTRA_CA_CERTS", certs.notACertificateFile,
       "NODE_EXTRA_CA_CERTS: " + certs.notACertificateFile + " holds no PEM certificate"},
      {"SSL_CERT_DIR", missing, "SSL_CERT_DIR: open " + missing + ": No such file or directory"},
      {"SSL_CERT_DIR", emptyDir,
       "SSL_CERT_DIR: " + emptyDir +
           " holds no hashed certificate (as `openssl rehash` names them)"},
      {"SSL_CERT_DIR", certs.caFile, "SSL_CERT_DIR: open " + certs.caFile + ": Not a directory"},
  };
  // Every case checks both trustSettingsFrom and a whole fetch: the same message must come from
  // each, and the server must see nothing.
  TLSLoopbackServer good(certs.serverCert, certs.serverKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    Environment env = environmentOf({{c.variable, c.value}});
    auto settings = trustSettingsFrom(env);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message(), c.error);
    auto reply = fetch(good.baseURL(), env);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message(), c.error);
  }
  // No case may reach the server, since each error stops the exchange before it sends.
  EXPECT_EQ(good.requestCount(), 0u);
}

// A variable set to the empty string counts as unset: no error, and each field stays empty, which
// selects the system's default.
TEST(TrustSettings, AnEmptyVariableNamesNothing) {
  auto settings = trustSettingsFrom(
      environmentOf({{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}, {"NODE_EXTRA_CA_CERTS", ""}}));
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->bundleFile.empty());
  EXPECT_TRUE(settings->directory.empty());
  EXPECT_TRUE(settings->extraFile.empty());
}

// The reads take whole files, so `ca` and `key` are complete PEM texts to combine and damage
// below.
TEST(PEMCertificates, AFileHoldsOneWhenItHasACertificateBlock) {
  const auto& certs = sharedTestCertificates();
  auto read = [](const std::string& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  const std::string ca = read(certs.caFile), key = read(certs.serverKey);
  EXPECT_TRUE(holdsPEMCertificate(ca));
  // A certificate block after a key block, with text before and after, still counts.
  EXPECT_TRUE(holdsPEMCertificate("comment\n" + key + ca + "trailing text"));
  EXPECT_FALSE(holdsPEMCertificate(key));
  EXPECT_FALSE(holdsPEMCertificate(""));
  std::string notBase64 = ca;
  // Puts '%' five characters into the first Base64 line, so the block no longer holds valid
  // Base64.
  notBase64[notBase64.find('\n') + 5] = '%';
  EXPECT_FALSE(holdsPEMCertificate(notBase64));
  // Markers around Base64 that is not a DER structure do not count.
  EXPECT_FALSE(
      holdsPEMCertificate("-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n"));
  // Cut before the END marker, the block is unended and does not count.
  std::string unended = ca.substr(0, ca.find("-----END"));
  EXPECT_FALSE(holdsPEMCertificate(unended));
  std::string trusted = ca;
  // The TRUSTED CERTIFICATE form of the markers counts as well.
  trusted.replace(trusted.find("BEGIN "), 6, "BEGIN TRUSTED ");
  trusted.replace(trusted.find("END "), 4, "END TRUSTED ");
  EXPECT_TRUE(holdsPEMCertificate(trusted));
}

}  // namespace
}  // namespace orvanta
