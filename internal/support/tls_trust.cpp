#include "internal/support/tls_trust.h"

#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "internal/support/files.h"

namespace orvanta {
namespace {

// Far above any real bundle (the system's holds a few hundred kilobytes).
constexpr std::size_t kMaxPEMBytes = std::size_t{16} << 20;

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
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    bool digit = c >= '0' && c <= '9';
    if (i < 8 ? !hex : i > 8 && !digit) return false;
  }
  return true;
}

Error named(const char* variable, const std::string& detail) {
  return Error(std::string(variable) + ": " + detail);
}

// The certificates of the file a variable names.
Result<std::string> certificatesNamedBy(const char* variable, const std::string& path) {
  auto certificates = readPEMCertificates(path);
  if (!certificates) return named(variable, certificates.error().message());
  if (certificates->empty()) return named(variable, path + " holds no PEM certificate");
  return certificates;
}

// The directory a variable names, once it holds a hashed certificate.
Status checkHashedDirectory(const char* variable, const std::string& path) {
  std::unique_ptr<DIR, DirDeleter> dir(::opendir(path.c_str()));
  if (!dir) return named(variable, systemError("open", path, errno).message());
  while (dirent* entry = ::readdir(dir.get())) {
    if (!isHashedCertificateName(entry->d_name)) continue;
    auto certificates = readPEMCertificates(path + "/" + entry->d_name);
    if (certificates && !certificates->empty()) return okStatus();
  }
  return named(variable, path + " holds no hashed certificate (as `openssl rehash` names them)");
}

}  // namespace

std::string pemCertificates(std::string_view text) {
  std::unique_ptr<BIO, BIODeleter> in(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  std::unique_ptr<BIO, BIODeleter> out(BIO_new(BIO_s_mem()));
  if (!in || !out) return "";
  while (std::unique_ptr<X509, X509Deleter> cert{
      PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)}) {
    if (PEM_write_bio_X509(out.get(), cert.get()) != 1) break;
  }
  // The reader ends on an error (no more PEM, or a block it cannot read).
  ERR_clear_error();
  char* data = nullptr;
  long size = BIO_get_mem_data(out.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

Result<std::string> readPEMCertificates(const std::string& path) {
  ORV_ASSIGN_OR_RETURN(std::string text, readRegularFile(path, kMaxPEMBytes));
  return pemCertificates(text);
}

Result<TrustSettings> trustSettingsFrom(const Environment& env) {
  TrustSettings trust;
  if (std::string file = env.get("SSL_CERT_FILE"); !file.empty()) {
    ORV_ASSIGN_OR_RETURN(trust.bundle, certificatesNamedBy("SSL_CERT_FILE", file));
  }
  if (std::string dir = env.get("SSL_CERT_DIR"); !dir.empty()) {
    ORV_TRY(checkHashedDirectory("SSL_CERT_DIR", dir));
    trust.directory = dir;
  }
  if (std::string extra = env.get("NODE_EXTRA_CA_CERTS"); !extra.empty()) {
    ORV_ASSIGN_OR_RETURN(trust.extraCertificates,
                         certificatesNamedBy("NODE_EXTRA_CA_CERTS", extra));
  }
  return trust;
}

}  // namespace orvanta
