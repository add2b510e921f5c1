/*
 * Builds a throw-away PKI with libcrypto: two self-signed CAs, three leaves signed by the first, a
 * hashed-name copy of that CA and a text file holding no certificate. Every certificate goes
 * through issue(), which fills in serial, validity, names and extensions from a Profile before
 * signing; writeAuthority and writeLeaf add key generation and PEM output. Every libcrypto failure
 * goes through fail(), which turns the queued OpenSSL error into a std::runtime_error.
 */
#include "internal/testsupport/test_certificates.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "internal/testsupport/openssl_handles.h"
#include "internal/testsupport/temp_dir.h"

namespace orvanta::testing {
namespace {

constexpr long kDay = 24 * 60 * 60;
// 3650 × 86,400 = 315,360,000 seconds; the CA's doubled span, 630,720,000, still fits a 32-bit
// long.
constexpr long kTenYears = 3650 * kDay;

[[noreturn]] void fail(const std::string& what) {
  // Used when nothing was queued; only the oldest queued code is shown, and the queue is then
  // cleared so later checks start empty.
  char reason[256] = "no OpenSSL error";
  if (unsigned long code = ERR_get_error(); code != 0)
    ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error("test certificates: " + what + ": " + reason);
}

// Most libcrypto setters report success as exactly 1, so both 0 and negative results count as
// failure.
void check(int result, const std::string& what) {
  if (result != 1) fail(what);
}

OwnedKey newKey() {
  OwnedKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("EC key generation");
  return key;
}

// What sets one certificate apart from another.
struct Profile {
  std::string commonName;
  std::string altNames;    // subjectAltName value; empty for a CA
  // Negative offsets lie in the past: -kDay makes a certificate valid from one day before it was
  // made.
  long notBefore = -kDay;  // seconds from now
  long notAfter = kTenYears;
  bool authority = false;
};

// 159 random bits: positive, at most 20 bytes, and unique enough.
void setRandomSerial(X509* cert) {
  OwnedBignum serial(BN_new());
  if (!serial) fail("serial number");
  // The value lies below 2^159, so even with a leading sign bit its DER integer fits in 20 bytes.
  check(BN_rand(serial.get(), 159, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY), "serial number");
  if (!BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert))) fail("serial number");
}

void setSubject(X509* cert, const std::string& commonName) {
  X509_NAME* name = X509_get_subject_name(cert);
  const auto* text = reinterpret_cast<const unsigned char*>(commonName.c_str());
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text, -1, -1, 0), "subject");
}

// `issuer` is `cert` itself for a self-signed one; the subject key
// identifier has to be in place before the authority key identifier,
// which for a self-signed certificate is copied from it.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  // The issuer argument is where the authority key identifier is taken from, the subject argument
  // the certificate being extended; no config database or request is used.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  // Parses the value as in an openssl config line, so "critical,CA:TRUE" also marks the extension
  // critical.
  OwnedExtension extension(X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str()));
  if (!extension) fail("extension " + value);
  check(X509_add_ext(cert, extension.get(), -1), "extension " + value);
}

void addExtensions(X509* cert, X509* issuer, const Profile& profile) {
  if (profile.authority) {
    // CAs get keyCertSign, which strict verification requires of an issuer; leaves get serverAuth
    // for use by a TLS server.
    addExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, issuer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
    addExtension(cert, issuer, NID_subject_alt_name, profile.altNames);
  }
  addExtension(cert, issuer, NID_subject_key_identifier, "hash");
  // keyid:always makes this fail unless the issuer has a subject key identifier, which every
  // certificate here gets on the line above.
  addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
}

// Signed by `issuer` with `issuerKey`, or self-signed when `issuer` is null.
OwnedX509 issue(const Profile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  OwnedX509 cert(X509_new());
  if (!cert) fail("new certificate");
  check(X509_set_version(cert.get(), X509_VERSION_3), "version");
  setRandomSerial(cert.get());
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), profile.notBefore) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), profile.notAfter)) {
    fail("validity");
  }
  setSubject(cert.get(), profile.commonName);
  // A self-signed certificate is its own signer, so its issuer name equals its subject and its key
  // identifiers come from itself.
  X509* signer = issuer ? issuer : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");
  check(X509_set_pubkey(cert.get(), key), "public key");
  addExtensions(cert.get(), signer, profile);
  // X509_sign returns the signature length, so only 0 or below is a failure; a self-signed
  // certificate is signed with its own key.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) fail("signature");
  return cert;
}

OwnedBIO createFile(const std::string& path) {
  OwnedBIO file(BIO_new_file(path.c_str(), "w"));
  if (!file) fail("cannot create " + path);
  return file;
}

void writeCertificate(const std::string& path, X509* cert) {
  OwnedBIO file = createFile(path);
  check(PEM_write_bio_X509(file.get(), cert), "writing " + path);
}

void writeKey(const std::string& path, EVP_PKEY* key) {
  OwnedBIO file = createFile(path);
  // No cipher and no passphrase, so the key file is written unencrypted.
  check(PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr),
        "writing " + path);
}

struct Authority {
  OwnedX509 cert;
  OwnedKey key;
};

// A leaf certificate signed by `ca`, written with its key as <stem>.pem and
// <stem>-key.pem; answers the two paths.
std::pair<std::string, std::string> writeLeaf(const std::string& dir, const std::string& stem,
                                              const Profile& profile, const Authority& ca) {
  OwnedKey key = newKey();
  OwnedX509 cert = issue(profile, key.get(), ca.cert.get(), ca.key.get());
  std::string certPath = dir + "/" + stem + ".pem", keyPath = dir + "/" + stem + "-key.pem";
  writeCertificate(certPath, cert.get());
  writeKey(keyPath, key.get());
  return {certPath, keyPath};
}

// The name OpenSSL looks a CA up by in a certificate directory: the
// subject's canonical-form hash as eight hex digits, ".0" for the first.
std::string hashedName(X509* cert) {
  char name[32];
  // %08lx pads the unsigned long hash to eight hex digits, e.g. 0x3a5f1 becomes "0003a5f1.0".
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  return name;
}

Profile authority(const std::string& commonName) {
  Profile profile;
  profile.commonName = commonName;
  // Twenty years, so the CA outlasts the ten-year leaves it signs.
  profile.notAfter = 2 * kTenYears;
  profile.authority = true;
  return profile;
}

Profile leaf(const std::string& commonName, const std::string& altNames) {
  Profile profile;
  profile.commonName = commonName;
  profile.altNames = altNames;
  return profile;
}

Authority writeAuthority(const std::string& path, const std::string& commonName) {
  // The key is made first because issue() needs it; cert starts null and is filled on the next
  // line.
  Authority made{nullptr, newKey()};
  made.cert = issue(authority(commonName), made.key.get(), nullptr, nullptr);
  writeCertificate(path, made.cert.get());
  return made;
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& dir) {
  TestCertificates out;
  out.caFile = dir + "/ca.pem";
  Authority ca = writeAuthority(out.caFile, "orvanta test CA");
  out.otherCAFile = dir + "/other-ca.pem";
  // The return value is dropped: this CA signs nothing.
  writeAuthority(out.otherCAFile, "orvanta unrelated test CA");

  out.hashedDir = dir + "/hashed";
  std::error_code error;
  // create_directory returns false without an error when the directory already exists, so only a
  // real error throws.
  if (!std::filesystem::create_directory(out.hashedDir, error) && error) {
    throw std::runtime_error("test certificates: cannot create " + out.hashedDir);
  }
  out.hashedFile = out.hashedDir + "/" + hashedName(ca.cert.get());
  writeCertificate(out.hashedFile, ca.cert.get());

  const std::string rightNames = "IP:127.0.0.1,DNS:localhost";
  std::tie(out.serverCert, out.serverKey) =
      writeLeaf(dir, "server", leaf("localhost", rightNames), ca);
  std::tie(out.wrongNameCert, out.wrongNameKey) =
      writeLeaf(dir, "wrong-name", leaf("wrong.invalid", "DNS:wrong.invalid"), ca);
  Profile expired = leaf("localhost", rightNames);
  // Valid from 30 days ago until 1 day ago: expired, with notBefore still earlier than notAfter.
  expired.notBefore = -30 * kDay;
  expired.notAfter = -kDay;
  std::tie(out.expiredCert, out.expiredKey) = writeLeaf(dir, "expired", expired, ca);

  out.notACertificateFile = dir + "/not-a-certificate.pem";
  std::ofstream text(out.notACertificateFile);
  text << "This file holds no certificate.\n";
  // Flushing surfaces a write failure that the stream's destructor would not report.
  if (!text.flush()) throw std::runtime_error("test certificates: cannot write a text file");
  return out;
}

const TestCertificates& sharedTestCertificates() {
  // Function-local statics are built once on the first call, safely across threads, and destroyed
  // at exit in reverse order, so the directory outlives the certificate set made after it.
  static const TempDir dir;
  static const TestCertificates made = makeTestCertificates(dir.path());
  return made;
}

}  // namespace orvanta::testing
