// Which certificate authorities an HTTPS exchange trusts, as the environment
// names them: SSL_CERT_FILE (a PEM bundle in place of the system's),
// SSL_CERT_DIR (a directory of hashed certificates, as `openssl rehash`
// makes them, in place of the system's) and NODE_EXTRA_CA_CERTS (a PEM file
// trusted in addition to the bundle in force). Verification itself is never
// turned off.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/support/env.h"
#include "internal/support/error.h"

namespace orvanta {

struct TrustSettings {
  std::string bundleFile;  // SSL_CERT_FILE; empty: the system's bundle
  std::string directory;   // SSL_CERT_DIR; empty: the system's directory
  std::string extraFile;   // NODE_EXTRA_CA_CERTS; empty: none
};

// The settings of `env`. A variable that is set names a file or directory
// that must be readable and hold a certificate; otherwise the error names
// the variable and the path, and nothing falls back silently. A file is read
// no further than its first certificate block: the HTTP library reads and
// decodes the certificates when it verifies a TLS connection.
Result<TrustSettings> trustSettingsFrom(const Environment& env);

// The largest certificate file read (a system's bundle holds a few hundred
// kilobytes).
inline constexpr std::size_t maxCertificateFileBytes = std::size_t{16} << 20;

// Adds every certificate of a PEM text to the store; answers how many it
// added (certificates already there count).
std::size_t addPEMCertificates(X509_STORE* store, std::string_view text);

// Whether a PEM text holds a certificate block: its markers around the Base64
// of a DER structure.
bool holdsPEMCertificate(std::string_view text);

}  // namespace orvanta
