/*
 * Tests the TLS loopback server with httplib's own client. A table pairs a server certificate with
 * the host name and CA file or hashed directory the client trusts, and gives the httplib error and
 * OpenSSL result expected. Further tests check three things: refused handshakes leave the server
 * serving, each reply closes its connection, and an unloadable certificate or mismatched key
 * throws.
 */
#include "internal/testsupport/tls_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/x509_vfy.h>

#include <string>

#include "internal/testsupport/test_certificates.h"

namespace orvanta::testing {
namespace {

using CertPath = std::string TestCertificates::*;

// What httplib's client, an independent TLS client, made of one exchange.
struct TLSExchange {
  httplib::Error error = httplib::Error::Unknown;
  int status = 0;
  std::string body;
  // Also the value when no chain check ran, as when the CA file loads no certificates.
  long verifyResult = X509_V_OK;
};

TLSExchange fetchTrusting(const std::string& host, int port, const std::string& caFile,
                          const std::string& caDir) {
  httplib::SSLClient client(host, port);
  client.set_ca_cert_path(caFile, caDir);
  client.enable_server_certificate_verification(true);
  // The path and query are arbitrary, since the server's ".*" routes answer any path.
  httplib::Result result = client.Get("/any/path?x=1");
  TLSExchange exchange;
  exchange.error = result.error();
  exchange.verifyResult = client.get_openssl_verify_result();
  // A failed result has no response, so status stays 0 and body empty; the test's trusted ? 200 :
  // 0 checks rely on that.
  if (result) {
    exchange.status = result->status;
    exchange.body = result->body;
  }
  return exchange;
}

struct TrustCase {
  const char* name;
  // Member pointers pick paths out of the shared TestCertificates at run time, so the table can be
  // a constant.
  CertPath cert, key;
  const char* host;
  CertPath caFile;  // or null
  CertPath caDir;   // or null
  httplib::Error error;
  long verifyResult;
};

std::string pathOr(const TestCertificates& certificates, CertPath member) {
  // A null member pointer means the client gets no file or directory, passed as an empty string.
  return member ? certificates.*member : std::string();
}

using Certs = TestCertificates;

// In the NotForAnotherName cases the chain result is X509_V_OK, yet the exchange fails with
// SSLServerVerification, so the host name alone rejects it.
const TrustCase kTrustCases[] = {
    {"ByCAFile", &Certs::serverCert, &Certs::serverKey, "127.0.0.1", &Certs::caFile, nullptr,
     httplib::Error::Success, X509_V_OK},
    {"ByCAFileForLocalhost", &Certs::serverCert, &Certs::serverKey, "localhost", &Certs::caFile,
     nullptr, httplib::Error::Success, X509_V_OK},
    {"ByHashedDirectory", &Certs::serverCert, &Certs::serverKey, "127.0.0.1", nullptr,
     &Certs::hashedDir, httplib::Error::Success, X509_V_OK},
    {"NotByAnUnrelatedCA", &Certs::serverCert, &Certs::serverKey, "127.0.0.1", &Certs::otherCAFile,
     nullptr, httplib::Error::SSLServerVerification, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
    {"NotFromAFileWithoutCertificates", &Certs::serverCert, &Certs::serverKey, "127.0.0.1",
     &Certs::notACertificateFile, nullptr, httplib::Error::SSLLoadingCerts, X509_V_OK},
    {"NotForAnotherName", &Certs::wrongNameCert, &Certs::wrongNameKey, "127.0.0.1", &Certs::caFile,
     nullptr, httplib::Error::SSLServerVerification, X509_V_OK},
    {"NotForAnotherNameByLocalhost", &Certs::wrongNameCert, &Certs::wrongNameKey, "localhost",
     &Certs::caFile, nullptr, httplib::Error::SSLServerVerification, X509_V_OK},
    {"NotWhenExpired", &Certs::expiredCert, &Certs::expiredKey, "127.0.0.1", &Certs::caFile,
     nullptr, httplib::Error::SSLServerVerification, X509_V_ERR_CERT_HAS_EXPIRED},
};

TEST(TLSLoopbackServer, AnIndependentClientTrustsOnlyTheRightCertificate) {
  const TestCertificates& certs = sharedTestCertificates();
  for (const TrustCase& c : kTrustCases) {
    SCOPED_TRACE(c.name);
    // Scoped to the loop body, so its destructor stops it before the next case binds.
    TLSLoopbackServer server(certs.*c.cert, certs.*c.key);
    TLSExchange exchange =
        fetchTrusting(c.host, server.port(), pathOr(certs, c.caFile), pathOr(certs, c.caDir));
    EXPECT_EQ(exchange.error, c.error) << httplib::to_string(exchange.error);
    EXPECT_EQ(exchange.verifyResult, c.verifyResult)
        << X509_verify_cert_error_string(exchange.verifyResult);
    bool trusted = c.error == httplib::Error::Success;
    EXPECT_EQ(exchange.status, trusted ? 200 : 0);
    EXPECT_EQ(exchange.body, trusted ? "secure" : "");
    // A refused handshake reaches no handler, so a distrusted case counts zero requests.
    EXPECT_EQ(server.requestCount(), trusted ? 1u : 0u);
  }
}

TEST(TLSLoopbackServer, ServesAfterRefusedHandshakes) {
  const TestCertificates& certs = sharedTestCertificates();
  TLSLoopbackServer server(certs.serverCert, certs.serverKey);
  EXPECT_EQ(server.baseURL(), "https://127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(server.localhostURL(), "https://localhost:" + std::to_string(server.port()));
  // Three refused handshakes come before a trusted POST, which must still be answered and be the
  // only request counted.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(fetchTrusting("127.0.0.1", server.port(), certs.otherCAFile, "").error,
              httplib::Error::Success);
  }
  httplib::SSLClient client("127.0.0.1", server.port());
  client.set_ca_cert_path(certs.caFile);
  client.enable_server_certificate_verification(true);
  httplib::Result posted = client.Post("/some/where", "payload", "text/plain");
  ASSERT_TRUE(posted) << httplib::to_string(posted.error());
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body, "secure");
  EXPECT_EQ(server.requestCount(), 1u);
}

// A connection kept for reuse would hold up the server's stop.
TEST(TLSLoopbackServer, ClosesEachConnectionAfterOneReply) {
  const TestCertificates& certs = sharedTestCertificates();
  TLSLoopbackServer server(certs.serverCert, certs.serverKey);
  httplib::SSLClient client("localhost", server.port());
  client.set_ca_cert_path(certs.caFile);
  client.enable_server_certificate_verification(true);
  // The client asks to keep the connection, but the server's keep-alive limit of one must still
  // close it after each reply.
  client.set_keep_alive(true);
  for (int i = 0; i < 2; ++i) {
    httplib::Result got = client.Get("/");
    ASSERT_TRUE(got) << httplib::to_string(got.error());
    EXPECT_EQ(got->get_header_value("Connection"), "close");
  }
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST(TLSLoopbackServer, RefusesACertificateItCannotLoad) {
  const TestCertificates& certs = sharedTestCertificates();
  EXPECT_THROW(TLSLoopbackServer(certs.notACertificateFile, certs.serverKey), std::runtime_error);
  // A key belonging to another certificate is expected to be refused as well.
  EXPECT_THROW(TLSLoopbackServer(certs.serverCert, certs.wrongNameKey), std::runtime_error);
}

}  // namespace
}  // namespace orvanta::testing
