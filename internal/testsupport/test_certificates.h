// A throw-away certificate authority and the certificates the HTTPS trust
// tests need, made afresh by libcrypto for each use (EC P-256, SHA-256).
#pragma once

#include <string>

namespace orvanta::testing {

// Paths of PEM files below the directory given to makeTestCertificates.
struct TestCertificates {
  std::string caFile;       // the CA certificate
  std::string otherCAFile;  // an unrelated CA certificate, which signed nothing here
  // A directory holding only the CA certificate, named <subject-hash>.0 as
  // `openssl rehash` names it.
  std::string hashedDir;
  std::string hashedFile;  // that one file in hashedDir
  // For IP:127.0.0.1 and DNS:localhost, valid from a day ago for ten years.
  std::string serverCert, serverKey;
  // Signed by the CA and valid, but only for DNS:wrong.invalid.
  std::string wrongNameCert, wrongNameKey;
  // Signed by the CA for the right names, expired a day ago.
  std::string expiredCert, expiredKey;
  std::string notACertificateFile;  // readable, some text and no certificate
};

// Writes the files into `dir` (which must exist); throws std::runtime_error
// on failure.
TestCertificates makeTestCertificates(const std::string& dir);

// One set for the whole test process, made on first use in a temporary
// directory that is removed at exit.
const TestCertificates& sharedTestCertificates();

}  // namespace orvanta::testing
