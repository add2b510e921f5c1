// The app doctor: checks a local web-app project for what a full-stack
// deployment expects (a package with a build script, a project manifest
// with the full-stack defaults, the server-side helper module, no platform
// secrets in local .env files) and, with --fix, writes the missing manifest
// defaults and the helper module, never anything else and never through a
// symbolic link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct appDoctorFinding {
  std::string ID;
  std::string Severity;  // "warn" or "error"
  std::string Message;
  std::string Fix;

  static constexpr auto jsonFields() {
    using R = appDoctorFinding;
    return std::tuple{field("id", &R::ID), field("severity", &R::Severity),
                      field("message", &R::Message), omitEmpty("fix", &R::Fix)};
  }
};

struct appDoctorReport {
  bool OK = true;     // no finding of severity "error"
  bool Ready = true;  // no finding at all
  std::string Directory;
  std::string Framework;
  std::string ManifestPath;
  std::string HelperPath;
  std::vector<std::string> Fixed;
  std::vector<appDoctorFinding> Findings;
  std::vector<std::string> Next;

  static constexpr auto jsonFields() {
    using R = appDoctorReport;
    return std::tuple{field("ok", &R::OK),
                      field("ready", &R::Ready),
                      field("directory", &R::Directory),
                      omitEmpty("framework", &R::Framework),
                      omitEmpty("manifest_path", &R::ManifestPath),
                      omitEmpty("helper_path", &R::HelperPath),
                      omitEmpty("fixed", &R::Fixed),
                      omitEmpty("findings", &R::Findings),
                      omitEmpty("next", &R::Next)};
  }
};

// `orvanta apps doctor [dir] [--fix] [--json]`; fails with "app doctor found
// blocking issues" after printing a report with an error finding.
Status appsDoctor(Context& ctx, Args args);
commandSpec appsDoctorCommandSpec();

// The directory word: blank words, --json and --fix passed over, a word
// beginning with "-" passed over (with the next word when it is a bare value
// flag); empty when none is left.
std::string appDoctorDir(Args words);

// Runs the checks and, with fix, the repairs, in order.
Result<appDoctorReport> buildAppDoctorReport(const std::string& dir, bool fix);

struct appPackageInfo {
  std::string Name;       // `name` read as text
  std::string Framework;  // "nextjs" or empty
};
// Adds the findings of package.json to the report.
appPackageInfo inspectAppPackage(const std::string& absoluteDir, appDoctorReport& report);

// The full-stack test: a database, login through the platform in lazy mode
// (or not required) and the runtime API, none of them disabled.
bool manifestHasFullStackDefaults(const JSON* manifest);
// True when the member is false, or a text that trimmed equals "false" in any case.
bool hasExplicitDeployFalse(const JSON* object, std::string_view key);

// The manifest with the full-stack defaults filled in (a copy; `manifest`
// may be null for none).
JSON fillAppDoctorManifest(const JSON* manifest, const std::string& absoluteDir,
                           const std::string& packageName);

struct appDoctorManifestFix {
  JSON Manifest;     // the filled manifest
  std::string Path;  // the manifest file, written or left unchanged
};
// Fills the defaults and writes the result atomically to the manifest found
// (relativeName) or to "kelbrin.json", keeping an existing file's mode (0600
// for a new one); a manifest that gains nothing is not rewritten. Refuses a
// symbolic link at the file or at ".kelbrin". The filled manifest may still
// fail the full-stack test (its database disabled, say).
Result<appDoctorManifestFix> ensureAppDoctorManifest(const std::string& absoluteDir,
                                                     const JSON* manifest,
                                                     const std::string& relativeName,
                                                     const std::string& packageName);

// src/lib/kelbrin.ts when the project has an entry "src", else lib/kelbrin.ts.
std::string appDoctorHelperPath(const std::string& absoluteDir);
// Creates the missing directories between the project and the helper with
// mode 0700 and the helper itself with 0600, never over an existing entry
// and never through a symbolic link on the way.
Status writeAppDoctorHelper(const std::string& absoluteDir, const std::string& path);
// The text of the helper module.
std::string appDoctorHelperSource();

// Adds a finding per top-level .env file that names a platform secret.
// Regular files only (or links to one): a FIFO or a device is never opened.
void checkEnvSecretFiles(const std::string& absoluteDir, appDoctorReport& report);

// The first of the platform's secret names, in their order, that the next
// `length` bytes of the descriptor hold anywhere, or nothing. Read line by
// line through a buffer of maxLineBytes (at least the longest name): a
// longer line is scanned in pieces that overlap by one byte less than the
// longest name, so a name across a piece boundary is still found.
Result<std::optional<std::string_view>> firstEnvSecret(int fd, std::uint64_t length,
                                                       std::size_t maxLineBytes);

std::string formatAppDoctorReport(const appDoctorReport& report);

// The path relative to the base with "/" separators, or the path unchanged.
std::string relPath(const std::string& base, const std::string& path);

}  // namespace orvanta::cli
