/*
 * Turns one uploaded source archive into an OpenNext Cloudflare build inside a per-build work
 * directory. RunOpenNextWithOptions fixes the order of the steps. It works out the effective
 * policy with the runner's Timeout as the fallback and wraps the caller's log in the policy's byte
 * budget. It then recreates the job directory, extracts the archive under the policy's limits,
 * links any earlier .next cache, and rejects a package manager the policy forbids. Next it writes
 * the configs, installs dependencies (skipped when node_modules already covers package.json), adds
 * any missing OpenNext tools, runs the builder and requires a .open-next output. Every child
 * process goes through run, with the environment built from the runner's Environment.
 */
#include "internal/appdeploy/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "internal/appdeploy/archive.h"
#include "internal/appdeploy/build_command.h"
#include "internal/appdeploy/opennext_prepare.h"
#include "internal/support/files.h"
#include "internal/support/json.h"
#include "internal/support/paths.h"
#include "internal/support/text.h"
#include "internal/support/walk.h"

namespace orvanta::appdeploy {
namespace {

// Owner-only access for the job and .next directories made here.
constexpr mode_t buildDirectoryMode = 0700;

// The caller may pass an empty log; every helper below writes through this check.
void logLine(const BuildLog& log, std::string_view stream, const std::string& message) {
  if (log) log(stream, message);
}

void logBuildStage(const BuildLog& log, std::string_view stage, const std::string& message) {
  logLine(log, "system", "stage " + std::string(stage) + " " + message);
}

std::string completedSince(Clock& clock, Clock::TimePoint start) {
  return "completed in " + formatBuildDuration(clock.now() - start);
}

// The policy's whole seconds; a count past what the clock holds is no limit.
Duration seconds(std::int64_t count) { return saturatingDuration(std::chrono::seconds(count)); }

// This avoids a doubled slash ("root/" plus "x" gives "root/x"); an empty dir gives the bare name.
std::string joinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  return dir.back() == '/' ? dir + std::string(name) : dir + "/" + std::string(name);
}

Error lookupError(const std::string& path, int code) {
  return Error("stat " + path + ": " + std::strerror(code));
}

// stat follows links, so a link to a directory counts; any stat failure reads as "not a
// directory".
bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Name is tried first and AppID second, both trimmed; if both are blank, the empty name is passed
// on to ensureOpenNextWranglerConfig as is.
std::string workerNameOf(const Build& build) {
  for (const std::string* candidate : {&build.Name, &build.AppID}) {
    std::string trimmed = trimSpace(*candidate);
    if (!trimmed.empty()) return trimmed;
  }
  return std::string();
}

// The members of a package.json object that name packages.
Result<std::vector<std::string>> dependencyNames(const JSON& manifest, const char* member,
                                                 const std::string& path) {
  // Only the keys are taken, and the version values are ignored. A member that is absent or null
  // gives an empty list, not an error.
  std::vector<std::string> names;
  auto found = manifest.find(member);
  if (found == manifest.end() || found->is_null()) return names;
  if (!found->is_object()) return Error(path + ": " + member + " is not an object");
  for (auto it = found->begin(); it != found->end(); ++it) names.push_back(it.key());
  return names;
}

// An error from the dependency check is not returned; it falls through to a real install, so an
// unreadable package.json surfaces in the installer instead.
Status installStep(const BuildRunner& runner, const Cancellation& ctx, const BuildPolicy& policy,
                   const std::string& buildDir, const std::string& packageManager,
                   const BuildLog& log) {
  auto start = runner.Time->now();
  std::vector<std::string> command = installCommand(packageManager, buildDir);
  auto check = packageJSONDependenciesInstalled(buildDir);
  if (check && check->ready) {
    logBuildStage(log, "package_install", "skipped; existing node_modules satisfies package.json");
    return okStatus();
  }
  // Logged only when the check succeeded and found gaps.
  if (check && !check->missing.empty()) {
    logLine(log, "system",
            "package install required; missing dependencies: " + joinTexts(check->missing, ", "));
  }
  // The install, including any npm ci retry, shares one deadline of InstallTimeoutSec.
  ORV_TRY(runner.runPackageInstall(ctx.withTimeout(seconds(policy.InstallTimeoutSec)), buildDir,
                                   command, log));
  logBuildStage(log, "package_install", completedSince(*runner.Time, start));
  return okStatus();
}

}  // namespace

// Processes and Time are kept as pointers, so the process runner and the clock must outlive the
// runner.
BuildRunner NewBuildRunner(std::string_view root, Duration timeout, ProcessRunner& processes,
                           Clock& clock, std::vector<std::string> environment) {
  BuildRunner runner;
  // A blank root falls back to "data/app_build_worker", and a non-positive timeout falls back to
  // 30 minutes.
  runner.WorkRoot = trimSpace(root).empty() ? "data/app_build_worker" : std::string(root);
  runner.Timeout = timeout.count() > 0 ? timeout : Duration(std::chrono::minutes(30));
  runner.Processes = &processes;
  runner.Time = &clock;
  runner.Environment = std::move(environment);
  return runner;
}

std::string formatBuildDuration(Duration d) { return formatProgressDuration(d); }

Status BuildRunner::run(const Cancellation& ctx, const std::string& dir, const std::string& name,
                        const std::vector<std::string>& args, const BuildLog& log) const {
  // Children get buildChildEnvironment(Environment) rather than this process's own environment.
  return runBuildCommand(ctx, *Processes, dir, name, args, log, buildChildEnvironment(Environment));
}

Result<BuildRunResult> BuildRunner::RunOpenNextWithOptions(const Cancellation& ctx,
                                                           const Build& build,
                                                           const std::string& sourceArchive,
                                                           const BuildLog& log,
                                                           const BuildRunOptions& options) const {
  // A blank path is refused before anything on disk is touched.
  if (trimSpace(sourceArchive).empty()) return Error("source archive is required");
  BuildPolicy fallback;
  // The runner's Timeout in whole seconds becomes the fallback build timeout; 45 minutes gives
  // 2700. Anything under one second truncates to 0 and leaves the 1800 s default. Per-build
  // metadata still wins over this fallback.
  auto timeoutSeconds = std::chrono::duration_cast<std::chrono::seconds>(Timeout).count();
  if (timeoutSeconds > 0) fallback.BuildTimeoutSec = timeoutSeconds;
  BuildPolicy policy = EffectiveBuildPolicy(build, fallback);
  BuildLog buildLog = limitedRedactedBuildLog(log, policy.MaxLogBytes, Environment);

  // A failure here returns before any directory is made.
  ORV_ASSIGN_OR_RETURN(std::string jobName, buildDirectoryName(build.ID));
  std::string jobDir = joinPath(WorkRoot, jobName);
  std::string buildDir = jobDir + "/source";
  // The whole job directory is removed first, so files from an earlier run with the same ID never
  // mix with this extraction.
  ORV_TRY(removeTree(jobDir));
  ORV_TRY(makeDirectories(buildDir, buildDirectoryMode));

  auto start = Time->now();
  logBuildStage(buildLog, "source_extract", "started");
  ORV_TRY(ExtractSourceArchive(sourceArchive, buildDir, policy.ArchiveLimits()));
  logBuildStage(buildLog, "source_extract", completedSince(*Time, start));

  start = Time->now();
  // This never fails the build; problems only produce warnings.
  prepareLocalBuildCache(buildDir, options.CacheSourceDir, buildLog);
  logBuildStage(buildLog, "cache_prepare", completedSince(*Time, start));

  // Detection reads the extracted lockfiles and is checked before any config is written or any
  // install runs.
  std::string packageManager = DetectPackageManager(buildDir);
  if (!policy.PackageManagerAllowed(packageManager)) {
    return Error("package manager " + quote(packageManager) +
                 " is not allowed by this build policy");
  }
  logLine(buildLog, "system", "detected package manager: " + packageManager);

  ORV_TRY(validateOpenNextRuntimeCompatibility(buildDir));
  ORV_TRY(ensureNextConfig(buildDir));
  ORV_TRY(ensureOpenNextWranglerConfig(buildDir, workerNameOf(build)));

  ORV_TRY(installStep(*this, ctx, policy, buildDir, packageManager, buildLog));

  start = Time->now();
  // This step gets its own fresh InstallTimeoutSec, separate from the install step's deadline.
  ORV_TRY(ensureOpenNextBuildDependencies(ctx.withTimeout(seconds(policy.InstallTimeoutSec)),
                                          buildDir, packageManager, buildLog));
  logBuildStage(buildLog, "opennext_dependencies", completedSince(*Time, start));

  ORV_TRY(patchOpenNextConfigPermissions(buildDir, buildLog));

  start = Time->now();
  // The builder is taken from the project's node_modules/.bin, so it depends on the install or on
  // ensureOpenNextBuildDependencies having put it there.
  ORV_TRY(run(ctx.withTimeout(seconds(policy.BuildTimeoutSec)), buildDir,
              "node_modules/.bin/opennextjs-cloudflare", {"build"}, buildLog));
  logBuildStage(buildLog, "opennext_build", completedSince(*Time, start));

  struct stat info {};
  std::string output = buildDir + "/.open-next";
  // lstat checks only that an entry exists; a link or a file named .open-next passes too.
  if (::lstat(output.c_str(), &info) != 0) {
    return Error::wrap("OpenNext build completed without .open-next output",
                       lookupError(output, errno));
  }
  // The artifact path is the source directory itself, not its .open-next folder.
  return BuildRunResult{buildDir, std::string(OpenNextArtifactKind), packageManager};
}

void prepareLocalBuildCache(const std::string& buildDir, const std::string& cacheSourceDir,
                            const BuildLog& log) {
  std::string source = trimSpace(cacheSourceDir);
  if (source.empty()) return;
  // A current directory that cannot be read leaves the path as given.
  if (auto absolute = absolutePath(source)) source = std::move(absolute).value();
  if (!isDirectory(source + "/.next/cache")) return;
  if (Status made = makeDirectories(buildDir + "/.next", buildDirectoryMode); !made) {
    logLine(log, "warning", "failed to prepare .next cache directory: " + made.error().message());
    return;
  }
  linkBuildCache(buildDir + "/.next", source + "/.next", "cache", ".next/cache", log);
}

// Writes through the link land in the source cache, so the cache is shared rather than copied. An
// existing dest of any kind, including a dangling link, is left alone.
void linkBuildCache(const std::string& destParent, const std::string& sourceParent,
                    const std::string& name, const std::string& label, const BuildLog& log) {
  std::string source = joinPath(sourceParent, name);
  std::string dest = joinPath(destParent, name);
  if (!isDirectory(source)) return;
  struct stat info {};
  if (::lstat(dest.c_str(), &info) == 0) return;
  if (::symlink(source.c_str(), dest.c_str()) != 0) {
    logLine(log, "warning",
            "failed to link " + label + ": symlink " + source + " " + dest + ": " +
                std::strerror(errno));
    return;
  }
  logLine(log, "system", "linked " + label + " from " + source);
}

// pnpm-lock.yaml is checked before yarn.lock, so a tree with both is pnpm; a tree with neither is
// npm.
std::string DetectPackageManager(const std::string& dir) {
  struct stat info {};
  if (::lstat((dir + "/pnpm-lock.yaml").c_str(), &info) == 0) return "pnpm";
  if (::lstat((dir + "/yarn.lock").c_str(), &info) == 0) return "yarn";
  return "npm";
}

std::vector<std::string> installCommand(const std::string& packageManager,
                                        const std::string& buildDir) {
  if (packageManager == "pnpm") {
    return {"corepack", "pnpm", "install", "--frozen-lockfile", "--ignore-scripts=false"};
  }
  if (packageManager == "yarn") return {"corepack", "yarn", "install", "--immutable"};
  struct stat info {};
  // npm ci is chosen only when package-lock.json exists; buildDir is used for nothing else.
  if (::lstat((buildDir + "/package-lock.json").c_str(), &info) == 0) {
    return {"npm", "ci", "--no-audit", "--no-fund"};
  }
  return {"npm", "install", "--no-audit", "--no-fund"};
}

bool isNPMCICommand(const std::vector<std::string>& words) {
  return words.size() >= 2 && words[0] == "npm" && words[1] == "ci";
}

Status BuildRunner::runPackageInstall(const Cancellation& ctx, const std::string& buildDir,
                                      const std::vector<std::string>& command,
                                      const BuildLog& log) const {
  if (command.empty()) return okStatus();
  std::vector<std::string> args(command.begin() + 1, command.end());
  Status first = run(ctx, buildDir, command[0], args, log);
  // Only an npm ci failure that was not a cancellation is retried. The retry runs under the same
  // ctx, so it gets only the time that remains.
  if (first || !isNPMCICommand(command) || ctx.cancelled()) return first;
  logLine(log, "system",
          "npm ci failed; retrying with npm install because the lockfile may be missing or out of "
          "sync");
  Status retry = run(ctx, buildDir, "npm", {"install", "--no-audit", "--no-fund"}, log);
  if (retry) return okStatus();
  Error combined =
      Error::wrap(first.error().message() + "; fallback npm install failed", retry.error());
  // The combined error keeps the first run's timed-out flag, so a timeout is still reported as one
  // after the fallback also fails.
  if (first.error().timedOut()) combined.withTimedOut();
  return combined;
}

// A scoped name is split at each '/', so "@types/node" is looked up as
// node_modules/@types/node/package.json. A directory named package.json counts as not installed,
// and stat errors other than ENOENT are returned.
Result<bool> nodePackageInstalled(const std::string& buildDir, const std::string& packageName) {
  std::string path = buildDir + "/node_modules";
  for (std::string_view rest = packageName;;) {
    std::size_t slash = rest.find('/');
    path += "/" + std::string(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  path += "/package.json";
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return !S_ISDIR(info.st_mode);
  if (errno == ENOENT) return false;
  return lookupError(path, errno);
}

Result<DependencyCheck> packageJSONDependenciesInstalled(const std::string& buildDir) {
  std::string path = buildDir + "/package.json";
  // Without a package.json, a default check is returned without reading anything.
  ORV_ASSIGN_OR_RETURN(bool present, entryExists(path));
  if (!present) return DependencyCheck{};
  // The read is capped at 16 MiB (16 << 20) and refuses a link.
  ORV_ASSIGN_OR_RETURN(std::string text, readRegularFile(path, 16 << 20, linkRule::refuse));
  ORV_ASSIGN_OR_RETURN(JSON manifest, parseJSON(text));
  if (!manifest.is_object()) return Error(path + ": not a JSON object");
  ORV_ASSIGN_OR_RETURN(auto dependencies, dependencyNames(manifest, "dependencies", path));
  ORV_ASSIGN_OR_RETURN(auto devDependencies, dependencyNames(manifest, "devDependencies", path));
  // dependencies come first, and devDependencies follow without names already listed, so each name
  // is checked once.
  std::vector<std::string> names = dependencies;
  for (const std::string& name : devDependencies) {
    if (std::find(dependencies.begin(), dependencies.end(), name) == dependencies.end()) {
      names.push_back(name);
    }
  }
  DependencyCheck check;
  for (const std::string& name : names) {
    ORV_ASSIGN_OR_RETURN(bool installed, nodePackageInstalled(buildDir, name));
    if (!installed) check.missing.push_back(name);
  }
  check.ready = check.missing.empty();
  return check;
}

Result<bool> projectUsesTypeScript(const std::string& buildDir) {
  ORV_ASSIGN_OR_RETURN(bool tsconfig, entryExists(buildDir + "/tsconfig.json"));
  if (tsconfig) return true;
  bool found = false;
  ORV_TRY(walkTree(buildDir, [&](const WalkEntry& entry) -> Result<WalkStep> {
    if (entry.isDirectory()) {
      // The "." test keeps the walk from skipping the root even when the root itself has one of
      // these names.
      bool skipped =
          entry.relativePath != "." && (entry.name == ".git" || entry.name == ".next" ||
                                        entry.name == ".open-next" || entry.name == "node_modules");
      return skipped ? WalkStep::skipDirectory : WalkStep::proceed;
    }
    // A name with no dot has an empty ending; "x.d.ts" ends in ".ts" and counts too.
    std::size_t dot = entry.name.rfind('.');
    std::string_view ending = dot == std::string_view::npos ? "" : entry.name.substr(dot);
    if (ending == ".ts" || ending == ".tsx") {
      found = true;
      return WalkStep::stop;
    }
    return WalkStep::proceed;
  }));
  return found;
}

Result<std::vector<std::string>> missingOpenNextBuildDependencySpecs(const std::string& buildDir) {
  std::vector<std::string> wanted = {"@opennextjs/cloudflare", "wrangler"};
  ORV_ASSIGN_OR_RETURN(bool typescript, projectUsesTypeScript(buildDir));
  // TypeScript projects also need typescript, @types/react and @types/node.
  if (typescript) wanted.insert(wanted.end(), {"typescript", "@types/react", "@types/node"});
  std::vector<std::string> specs;
  for (const std::string& name : wanted) {
    ORV_ASSIGN_OR_RETURN(bool installed, nodePackageInstalled(buildDir, name));
    // Each missing tool is asked for at @latest; installed ones are left at their version.
    if (!installed) specs.push_back(name + "@latest");
  }
  return specs;
}

std::vector<std::string> devDependencyInstallCommand(const std::string& packageManager,
                                                     const std::vector<std::string>& specs) {
  std::vector<std::string> command;
  if (packageManager == "pnpm") {
    command = {"corepack", "pnpm", "add", "-D"};
  } else if (packageManager == "yarn") {
    command = {"corepack", "yarn", "add", "-D"};
  } else {
    command = {"npm", "install", "--save-dev", "--no-audit", "--no-fund"};
  }
  command.insert(command.end(), specs.begin(), specs.end());
  return command;
}

Status BuildRunner::ensureOpenNextBuildDependencies(const Cancellation& ctx,
                                                    const std::string& buildDir,
                                                    const std::string& packageManager,
                                                    const BuildLog& log) const {
  ORV_ASSIGN_OR_RETURN(auto specs, missingOpenNextBuildDependencySpecs(buildDir));
  // When nothing is missing, no process is run.
  if (specs.empty()) return okStatus();
  logLine(log, "system", "installing OpenNext build dependencies: " + joinTexts(specs, ", "));
  return runPackageInstall(ctx, buildDir, devDependencyInstallCommand(packageManager, specs), log);
}

}  // namespace orvanta::appdeploy
