#include "internal/support/tls_trust.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "internal/support/files.h"
#include "internal/support/unique_fd.h"

namespace orvanta {
namespace {

struct BIODeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};

// "<8 lower-case hex digits>.<n>": a certificate's name in a hashed directory
// (".r<n>" names a revocation list).
bool isHashedCertificateName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool digit = c >= '0' && c <= '9';
    bool hex = digit || (c >= 'a' && c <= 'f');
    if (i < 8 ? !hex : i > 8 && !digit) return false;
  }
  return true;
}

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// The text between a certificate's PEM markers: Base64 (line breaks
// allowed) of a DER structure, which opens with a SEQUENCE of a long length
// ("MI"). The library decodes it in full when it verifies a connection;
// decoding it here for every exchange would cost more than the exchange.
bool isCertificateBody(std::string_view body) {
  std::size_t count = 0;
  char opening[2] = {};
  for (char c : body) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
    if (!isBase64Character(c)) return false;
    if (count < 2) opening[count] = c;
    ++count;
  }
  return count >= 64 && count % 4 == 0 && opening[0] == 'M' && opening[1] == 'I';
}

Error named(const char* variable, const std::string& detail) {
  return Error(std::string(variable) + ": " + detail);
}

// Reads no further than the first certificate block.
Result<bool> fileHoldsCertificate(const std::string& path) {
  ORV_ASSIGN_OR_RETURN(std::string text,
                       readRegularFileUntil(path, maxCertificateFileBytes, holdsPEMCertificate));
  return holdsPEMCertificate(text);
}

// The file a variable names, once it holds a certificate.
Status checkCertificateFile(const char* variable, const std::string& path) {
  auto holds = fileHoldsCertificate(path);
  if (!holds) return named(variable, holds.error().message());
  if (!*holds) return named(variable, path + " holds no PEM certificate");
  return okStatus();
}

bool isCertificateFile(const std::string& path) {
  auto holds = fileHoldsCertificate(path);
  return holds && *holds;
}

// Calls `visit` with the names in a directory until it answers true; the
// directory is read a few dozen names at a time (readdir takes a whole large
// directory in one go), so a search that ends early reads little of it.
Result<bool> anyEntry(const std::string& path, const std::function<bool(std::string_view)>& visit) {
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return systemError("open", path, errno);
  alignas(8) char buffer[2048];
  for (;;) {
    long got = ::syscall(SYS_getdents64, dir.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return systemError("read", path, errno);
    if (got == 0) return false;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      if (visit(entry->d_name)) return true;
      at += entry->d_reclen;
    }
  }
}

// The directory a variable names, once it holds a hashed certificate.
Status checkHashedDirectory(const char* variable, const std::string& path) {
  auto found = anyEntry(path, [&path](std::string_view name) {
    return isHashedCertificateName(name) && isCertificateFile(path + "/" + std::string(name));
  });
  if (!found) return named(variable, found.error().message());
  if (*found) return okStatus();
  return named(variable, path + " holds no hashed certificate (as `openssl rehash` names them)");
}

}  // namespace

std::size_t addPEMCertificates(X509_STORE* store, std::string_view text) {
  std::unique_ptr<BIO, BIODeleter> in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!in) return 0;
  std::size_t added = 0;
  while (std::unique_ptr<X509, X509Deleter> cert{
      PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)}) {
    if (X509_STORE_add_cert(store, cert.get()) == 1) ++added;
  }
  // The reader ends on an error: no more PEM, or a block it cannot read.
  ERR_clear_error();
  return added;
}

bool holdsPEMCertificate(std::string_view text) {
  for (std::string_view label : {"CERTIFICATE", "TRUSTED CERTIFICATE", "X509 CERTIFICATE"}) {
    const std::string begin = "-----BEGIN " + std::string(label) + "-----";
    const std::string end = "-----END " + std::string(label) + "-----";
    for (std::size_t at = text.find(begin); at != std::string_view::npos;
         at = text.find(begin, at + 1)) {
      std::size_t from = at + begin.size();
      std::size_t to = text.find(end, from);
      if (to == std::string_view::npos) break;
      if (isCertificateBody(text.substr(from, to - from))) return true;
    }
  }
  return false;
}

Result<TrustSettings> trustSettingsFrom(const Environment& env) {
  TrustSettings trust;
  if (std::string file = env.get("SSL_CERT_FILE"); !file.empty()) {
    ORV_TRY(checkCertificateFile("SSL_CERT_FILE", file));
    trust.bundleFile = file;
  }
  if (std::string dir = env.get("SSL_CERT_DIR"); !dir.empty()) {
    ORV_TRY(checkHashedDirectory("SSL_CERT_DIR", dir));
    trust.directory = dir;
  }
  if (std::string extra = env.get("NODE_EXTRA_CA_CERTS"); !extra.empty()) {
    ORV_TRY(checkCertificateFile("NODE_EXTRA_CA_CERTS", extra));
    trust.extraFile = extra;
  }
  return trust;
}

}  // namespace orvanta
