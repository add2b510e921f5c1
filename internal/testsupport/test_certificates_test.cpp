/*
 * Checks the generated certificates with OpenSSL itself: the layout of the hashed directory, and
 * strict server verification of each leaf against the test CA and the unrelated CA. Cases name
 * their leaf by pointer to member, so one table covers every file, and every case expects the
 * unrelated CA to yield no issuer.
 */
#include "internal/testsupport/test_certificates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/testsupport/openssl_handles.h"

namespace orvanta::testing {
namespace {

using CertificatePath = std::string TestCertificates::*;

TEST(TestCertificates, TheHashedDirectoryHoldsOnlyTheCANamedByItsSubjectHash) {
  const TestCertificates& certs = sharedTestCertificates();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(certs.hashedDir)) {
    names.push_back(entry.path().filename().string());
  }
  // ElementsAre with one matcher also requires exactly one entry; ASSERT stops the test before
  // names[0] is read from an empty list.
  ASSERT_THAT(names, ::testing::ElementsAre(::testing::MatchesRegex("[0-9a-f]{8}\\.0")));
  EXPECT_EQ(certs.hashedDir + "/" + names[0], certs.hashedFile);
}

OwnedX509 readCertificate(const std::string& path) {
  OwnedBIO file(BIO_new_file(path.c_str(), "r"));
  // A missing file gives a null certificate, which verifyStrictly reports as
  // X509_V_ERR_UNSPECIFIED.
  if (!file) return nullptr;
  return OwnedX509(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
}

// OpenSSL's own verdict on `certFile` for a TLS server at `ip` or `host`, with
// the RFC 5280 checks of X509_V_FLAG_X509_STRICT (authority key identifiers,
// key usage of the CA) that a strict client makes.
int verifyStrictly(const std::string& caFile, const std::string& certFile, const char* ip,
                   const char* host) {
  OwnedStore store(X509_STORE_new());
  OwnedStoreContext context(X509_STORE_CTX_new());
  OwnedX509 cert = readCertificate(certFile);
  if (!store || !context || !cert || X509_STORE_load_file(store.get(), caFile.c_str()) != 1 ||
      X509_STORE_CTX_init(context.get(), store.get(), cert.get(), nullptr) != 1) {
    // No case expects this code, so a file that cannot be read or loaded fails the test instead of
    // passing as an expected error.
    return X509_V_ERR_UNSPECIFIED;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_X509_STRICT);
  // The server purpose also checks the extended key usage for serverAuth.
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  // Each case gives only one of ip and host, so each verification checks just that name.
  if (ip) X509_VERIFY_PARAM_set1_ip_asc(param, ip);
  if (host) X509_VERIFY_PARAM_set1_host(param, host, 0);
  // On failure the context holds the error that stopped verification, e.g.
  // X509_V_ERR_HOSTNAME_MISMATCH for the wrong-name leaf checked as localhost.
  if (X509_verify_cert(context.get()) == 1) return X509_V_OK;
  return X509_STORE_CTX_get_error(context.get());
}

TEST(TestCertificates, PassStrictVerificationForTheirNamesAndTimes) {
  struct Case {
    CertificatePath cert;
    const char* ip;
    const char* host;
    int expected;
  };
  const Case cases[] = {
      {&TestCertificates::serverCert, "127.0.0.1", nullptr, X509_V_OK},
      {&TestCertificates::serverCert, nullptr, "localhost", X509_V_OK},
      {&TestCertificates::wrongNameCert, nullptr, "wrong.invalid", X509_V_OK},
      {&TestCertificates::wrongNameCert, "127.0.0.1", nullptr, X509_V_ERR_IP_ADDRESS_MISMATCH},
      {&TestCertificates::wrongNameCert, nullptr, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
      {&TestCertificates::expiredCert, "127.0.0.1", nullptr, X509_V_ERR_CERT_HAS_EXPIRED},
      {&TestCertificates::expiredCert, nullptr, "localhost", X509_V_ERR_CERT_HAS_EXPIRED},
  };
  const TestCertificates& certs = sharedTestCertificates();
  for (const Case& c : cases) {
    // Names the file and the address or host, since failures from this loop otherwise look alike.
    SCOPED_TRACE(certs.*c.cert + " for " + (c.ip ? c.ip : c.host));
    int result = verifyStrictly(certs.caFile, certs.*c.cert, c.ip, c.host);
    EXPECT_EQ(result, c.expected) << X509_verify_cert_error_string(result);
    // The unrelated CA signed no leaf, so each case, whatever its name or times, is expected to
    // stop at the missing issuer.
    EXPECT_EQ(verifyStrictly(certs.otherCAFile, certs.*c.cert, c.ip, c.host),
              X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  }
}

}  // namespace
}  // namespace orvanta::testing
