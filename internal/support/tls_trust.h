// Which certificate authorities an HTTPS exchange trusts, as the environment
// names them: SSL_CERT_FILE (a PEM bundle in place of the system's),
// SSL_CERT_DIR (a directory of hashed certificates, as `openssl rehash`
// makes them, in place of the system's) and NODE_EXTRA_CA_CERTS (a PEM file
// trusted in addition to the bundle in force). Verification itself is never
// turned off.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/support/env.h"
#include "internal/support/error.h"

namespace orvanta {

struct TrustSettings {
  std::string bundleFile;  // SSL_CERT_FILE; empty: the system's bundle
  std::string directory;   // SSL_CERT_DIR; empty: the system's directory
  // The text of NODE_EXTRA_CA_CERTS's file (PEM); empty: none.
  std::string extraCertificates;
};

// The settings of `env`. A variable that is set names a file or directory
// that must be readable and hold a certificate; otherwise the error names
// the variable and the path, and nothing falls back silently. The files are
// read and their first certificate decoded, no more: the HTTP library reads
// the whole of them only when a TLS connection is verified.
Result<TrustSettings> trustSettingsFrom(const Environment& env);

// The largest certificate file read (a system's bundle holds a few hundred
// kilobytes).
inline constexpr std::size_t maxCertificateFileBytes = std::size_t{16} << 20;

// Whether a PEM text holds a certificate that decodes (the first one found).
bool holdsPEMCertificate(std::string_view text);

}  // namespace orvanta
