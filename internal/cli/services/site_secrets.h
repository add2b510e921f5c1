// The per-site signing secret kept beside a site's sources: generated into
// .kelbrin/site.env by `sites init`, found again by `sites publish`. The
// value is never printed; only the file's path is.
#pragma once

#include <optional>
#include <string>

#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"

namespace orvanta::cli {

inline constexpr const char* siteSigningSecretKey = "TARVEL_SITE_SIGNING_SECRET";

// "tarvel_site_" and the unpadded URL-safe Base64 of 32 random bytes: 55
// characters.
Result<std::string> newSiteSigningSecret();

// <siteDirectory>/.kelbrin/site.env with a new secret (mode 0600 in a 0700
// folder) when it does not exist yet or when forced; an existing file stays
// as it is otherwise. Answers the file's path.
Result<std::string> ensureLocalSiteSigningSecret(const std::string& siteDirectory, bool force);

// The value of the first TARVEL_SITE_SIGNING_SECRET=... line of an env-style
// file (trimmed, quotes around it removed); nothing when the file cannot be
// read or has no such line.
std::optional<std::string> readSiteSigningSecretFile(const std::string& path);

// The secret `sites publish` sends: --signing-secret, else the key line (or
// the whole trimmed content) of --signing-secret-file, else the key line of
// .kelbrin/site.env, then of .env.kelbrin, in `workingDirectory`; empty when
// none gives one.
Result<std::string> siteSigningSecretForPublish(Args words,
                                                const std::string& workingDirectory = ".");

}  // namespace orvanta::cli
