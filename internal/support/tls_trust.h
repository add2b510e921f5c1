// Which certificate authorities an HTTPS exchange trusts, as the environment
// names them: SSL_CERT_FILE (a PEM bundle in place of the system's),
// SSL_CERT_DIR (a directory of hashed certificates, as `openssl rehash`
// makes them, in place of the system's) and NODE_EXTRA_CA_CERTS (a PEM file
// trusted in addition to the bundle in force). Verification itself is never
// turned off.
#pragma once

#include <optional>
#include <string>

#include "internal/support/env.h"
#include "internal/support/error.h"

namespace orvanta {

struct TrustSettings {
  // SSL_CERT_FILE's certificates as PEM; nullopt: the system's bundle.
  std::optional<std::string> bundle;
  // SSL_CERT_DIR; empty: the system's directory.
  std::string directory;
  // NODE_EXTRA_CA_CERTS's certificates as PEM; empty: none.
  std::string extraCertificates;

  // Nothing named: the HTTP library's own defaults stand.
  bool systemDefaults() const { return !bundle && directory.empty() && extraCertificates.empty(); }
};

// The settings of `env`. A variable that is set names a file or directory
// that must be readable and hold at least one certificate; otherwise the
// error names the variable and the path, and nothing falls back silently.
Result<TrustSettings> trustSettingsFrom(const Environment& env);

// The certificates of a PEM text, written out again as PEM; the empty text
// when it holds none.
std::string pemCertificates(std::string_view text);

// The certificates of a PEM file of at most a few megabytes; an error when
// it cannot be read.
Result<std::string> readPEMCertificates(const std::string& path);

}  // namespace orvanta
