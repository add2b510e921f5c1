// Preparation of an extracted Next.js project (the build copy) for the
// OpenNext Cloudflare builder: the Edge-runtime refusal, the default Next.js,
// OpenNext and Wrangler configurations, and the patch of OpenNext's copy of
// its configuration into the build output.
#pragma once

#include <string>
#include <string_view>

#include "internal/appdeploy/build_log.h"
#include "internal/support/error.h"

namespace orvanta::appdeploy {

// Fails when a source file of the project declares the Edge runtime, naming
// the first five such files in walk order.
Status validateOpenNextRuntimeCompatibility(const std::string& buildDir);

// Writes "next.config.mjs" when the project has no next.config.js, .mjs or .ts.
Status ensureNextConfig(const std::string& buildDir);

// Writes "open-next.config.ts" and "open-next.config.mjs" where missing, and
// "wrangler.toml" for `workerName` when the project has no Wrangler file.
Status ensureOpenNextWranglerConfig(const std::string& buildDir, std::string_view workerName);

// Patches the installed OpenNext build helper so that its copy of the
// configuration into the output replaces a write-only placeholder. The file
// is replaced by a new one (same mode), never changed in place, and a helper
// that resolves outside the build copy is left alone with a warning.
Status patchOpenNextConfigPermissions(const std::string& buildDir, const BuildLog& log);

// The Wrangler worker name of a build name: blanks become "-", lower case,
// only A-Z a-z 0-9 - _ . kept; "kelbrin-app" when nothing is left.
std::string wranglerWorkerName(std::string_view name);

}  // namespace orvanta::appdeploy
