// The local build runner: builds a Next.js project for Cloudflare Workers on
// this machine. It extracts the uploaded source archive into a fresh work
// directory, links the project's Next.js build cache, detects the package
// manager and checks it against the build policy, refuses Edge-runtime code,
// writes the default configurations, installs the packages and the missing
// OpenNext build tools, patches OpenNext and runs the OpenNext Cloudflare
// builder, reporting each stage on the build log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/appdeploy/build_log.h"
#include "internal/appdeploy/policy.h"
#include "internal/support/cancellation.h"
#include "internal/support/clock.h"
#include "internal/support/duration.h"
#include "internal/support/error.h"
#include "internal/support/process_runner.h"

namespace orvanta::appdeploy {

inline constexpr std::string_view OpenNextArtifactKind = "cloudflare_opennext_artifact";

struct BuildRunOptions {
  // The project directory whose ".next/cache" the build may reuse; blank: none.
  std::string CacheSourceDir;
};

struct BuildRunResult {
  std::string OutputArtifactPath;  // the build directory, holding ".open-next"
  std::string OutputKind;          // "cloudflare_opennext_artifact"
  std::string PackageManager;      // "npm", "pnpm" or "yarn"
};

class BuildRunner {
 public:
  std::string WorkRoot;                // every build gets WorkRoot/<safe build id>
  Duration Timeout{0};                 // the build time-out when the build policy sets none
  ProcessRunner* Processes = nullptr;  // starts the build's programs
  Clock* Time = nullptr;               // times the stages
  // The environment the build's programs start from ("NAME=value", in
  // order). It is also what the build log redacts.
  std::vector<std::string> Environment;

  std::string Name() const { return "opennext-local"; }

  // Runs the whole build under `ctx`. The job directory WorkRoot/<id> is
  // removed and recreated at the start and left in place at the end (the
  // caller removes WorkRoot); the build directory is its "source". Once the
  // switch of `ctx` is thrown the running program is killed and nothing
  // more is started.
  Result<BuildRunResult> RunOpenNextWithOptions(const Cancellation& ctx, const Build& build,
                                                const std::string& sourceArchive,
                                                const BuildLog& log,
                                                const BuildRunOptions& options) const;

  // One program of the build in `dir` (see runBuildCommand), with the
  // build's child environment.
  Status run(const Cancellation& ctx, const std::string& dir, const std::string& name,
             const std::vector<std::string>& args, const BuildLog& log) const;

  // The install command; a failed npm ci is retried once as npm install.
  Status runPackageInstall(const Cancellation& ctx, const std::string& buildDir,
                           const std::vector<std::string>& command, const BuildLog& log) const;

  // Installs the missing OpenNext build tools as development dependencies.
  Status ensureOpenNextBuildDependencies(const Cancellation& ctx, const std::string& buildDir,
                                         const std::string& packageManager,
                                         const BuildLog& log) const;
};

// `root` unless blank after trimming (kept untrimmed), else
// "data/app_build_worker"; `timeout` when positive, else 30 minutes; the
// programs started through `processes` with `environment`, the stages timed
// on `clock`.
BuildRunner NewBuildRunner(std::string_view root, Duration timeout, ProcessRunner& processes,
                           Clock& clock, std::vector<std::string> environment);

// 0s, 350ms, 1.3s, 2m3.4s: rounded to 100 ms from one second on, else to 1 ms.
std::string formatBuildDuration(Duration d);

// Links the project's ".next/cache" into the build directory (Next.js then
// reads and writes the project's own cache); problems become warnings.
void prepareLocalBuildCache(const std::string& buildDir, const std::string& cacheSourceDir,
                            const BuildLog& log);
void linkBuildCache(const std::string& destParent, const std::string& sourceParent,
                    const std::string& name, const std::string& label, const BuildLog& log);

// "pnpm" with pnpm-lock.yaml, else "yarn" with yarn.lock, else "npm".
std::string DetectPackageManager(const std::string& dir);

// The install command of a package manager, program first.
std::vector<std::string> installCommand(const std::string& packageManager,
                                        const std::string& buildDir);
bool isNPMCICommand(const std::vector<std::string>& words);

struct DependencyCheck {
  bool ready = false;
  std::vector<std::string> missing;
};
// Whether node_modules holds every dependency and development dependency of
// package.json; a missing package.json is not ready, without an error.
Result<DependencyCheck> packageJSONDependenciesInstalled(const std::string& buildDir);
Result<bool> nodePackageInstalled(const std::string& buildDir, const std::string& packageName);

// "@opennextjs/cloudflare@latest" and the like for each build tool missing.
Result<std::vector<std::string>> missingOpenNextBuildDependencySpecs(const std::string& buildDir);
Result<bool> projectUsesTypeScript(const std::string& buildDir);
std::vector<std::string> devDependencyInstallCommand(const std::string& packageManager,
                                                     const std::vector<std::string>& specs);

}  // namespace orvanta::appdeploy
