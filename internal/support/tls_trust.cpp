#include "internal/support/tls_trust.h"

#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <memory>

#include "internal/support/files.h"

namespace orvanta {
namespace {

struct BIODeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct DirDeleter {
  void operator()(DIR* dir) const { ::closedir(dir); }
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

Error named(const char* variable, const std::string& detail) {
  return Error(std::string(variable) + ": " + detail);
}

// The text of the file a variable names, once it holds a certificate.
Result<std::string> certificateFileNamedBy(const char* variable, const std::string& path) {
  auto text = readRegularFile(path, maxCertificateFileBytes);
  if (!text) return named(variable, text.error().message());
  if (!holdsPEMCertificate(*text)) return named(variable, path + " holds no PEM certificate");
  return text;
}

bool isCertificateFile(const std::string& path) {
  auto text = readRegularFile(path, maxCertificateFileBytes);
  return text && holdsPEMCertificate(*text);
}

// The directory a variable names, once it holds a hashed certificate.
Status checkHashedDirectory(const char* variable, const std::string& path) {
  std::unique_ptr<DIR, DirDeleter> dir(::opendir(path.c_str()));
  if (!dir) return named(variable, systemError("open", path, errno).message());
  while (dirent* entry = ::readdir(dir.get())) {
    if (isHashedCertificateName(entry->d_name) && isCertificateFile(path + "/" + entry->d_name)) {
      return okStatus();
    }
  }
  return named(variable, path + " holds no hashed certificate (as `openssl rehash` names them)");
}

}  // namespace

bool holdsPEMCertificate(std::string_view text) {
  std::unique_ptr<BIO, BIODeleter> in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (!in) return false;
  // The reader passes over blocks of other kinds (keys, say) to the first
  // certificate, and leaves an error behind when there is none.
  std::unique_ptr<X509, X509Deleter> cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  return cert != nullptr;
}

Result<TrustSettings> trustSettingsFrom(const Environment& env) {
  TrustSettings trust;
  if (std::string file = env.get("SSL_CERT_FILE"); !file.empty()) {
    ORV_TRY(certificateFileNamedBy("SSL_CERT_FILE", file));
    trust.bundleFile = file;
  }
  if (std::string dir = env.get("SSL_CERT_DIR"); !dir.empty()) {
    ORV_TRY(checkHashedDirectory("SSL_CERT_DIR", dir));
    trust.directory = dir;
  }
  if (std::string extra = env.get("NODE_EXTRA_CA_CERTS"); !extra.empty()) {
    ORV_ASSIGN_OR_RETURN(trust.extraCertificates,
                         certificateFileNamedBy("NODE_EXTRA_CA_CERTS", extra));
  }
  return trust;
}

}  // namespace orvanta
