/*
 * Checks a local app project for what it needs to deploy as a full-stack app and, with --fix,
 * writes the missing pieces. buildAppDoctorReport resolves the directory and reads package.json
 * for its name and framework. It then reads the deploy manifest and checks the manifest's stack
 * defaults, the server-side helper file and the local secret files, each check adding findings to
 * one shared report. settleStatus must run after every check, since it derives OK and Ready from
 * the collected severities. appsDoctor prints the report as text or JSON and fails the command
 * when any finding is an error.
 */
#include "internal/cli/apps/app_doctor.h"

#include <sys/stat.h>

#include <cerrno>

#include "internal/cli/apps/project_manifest.h"
#include "internal/cli/frame/output.h"
#include "internal/support/files.h"
#include "internal/support/paths.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

// package.json is small; a larger one is not read.
constexpr std::size_t packageMaxBytes = 4 * 1024 * 1024;

// Static, so every report copies the same hints without rebuilding the list.
const std::vector<std::string>& nextHints() {
  static const std::vector<std::string> hints = {
      "When the app needs backend actions, model calls, database writes, App API, or CLI "
      "commands, implement server-side routes and call Orvanta with KELBRIN_APP_API_KEY.",
      "Run `orvanta tool show <tool-id> --json` before integrating unfamiliar services.",
      "Deploy with `orvanta deploy . --full-stack --wait`; redeploy existing apps with "
      "`--app-id <app_id>`.",
  };
  return hints;
}

void addFinding(appDoctorReport& report, std::string id, std::string severity, std::string message,
                std::string fix = "") {
  report.Findings.push_back(
      {std::move(id), std::move(severity), std::move(message), std::move(fix)});
}

void addFullStackFinding(appDoctorReport& report) {
  addFinding(report, "manifest.full_stack", "warn",
             "Orvanta full-stack manifest is missing database, lazy Orvanta auth, or "
             "runtime_api defaults.",
             "Run `orvanta apps doctor . --fix` or add kelbrin.json with stack.database, "
             "stack.auth, and stack.runtime_api.");
}

// A null pointer or a non-object yields null rather than a lookup, so chained lookups through
// absent blocks need no checks of their own.
const JSON* memberOf(const JSON* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(std::string(key));
  return found == object->end() ? nullptr : &*found;
}

bool hasMember(const JSON* object, std::string_view key) {
  return memberOf(object, key) != nullptr;
}

// An object with members that is not explicitly disabled.
bool enabledBlock(const JSON* block) {
  // A block set to enabled false, as a boolean or as the string "false" in any case, fails even
  // when it has other members.
  return block != nullptr && !block->empty() && !hasExplicitDeployFalse(block, "enabled");
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void checkManifest(appDoctorReport& report, const deployManifest& manifest, bool fix,
                   const std::string& packageName) {
  // A manifest with no object is passed on as null, which never has the defaults.
  const JSON* object = manifest.object ? &*manifest.object : nullptr;
  if (manifestHasFullStackDefaults(object)) return;
  if (!fix) {
    addFullStackFinding(report);
    return;
  }
  auto written =
      ensureAppDoctorManifest(report.Directory, object, manifest.relativeName, packageName);
  // A write failure becomes an error finding rather than ending the command, so the helper and
  // secret checks still run.
  if (!written) {
    addFinding(report, "manifest.fix_failed", "error",
               "Could not write kelbrin.json: " + written.error().message());
    return;
  }
  // ManifestPath points at the written file even when the write still leaves the manifest failing.
  report.ManifestPath = written->Path;
  // The fix counts only when the manifest now passes: a database the user
  // disabled stays disabled, and the finding stays with it.
  if (manifestHasFullStackDefaults(&written->Manifest)) {
    report.Fixed.push_back("wrote " + baseName(written->Path));
  } else {
    addFullStackFinding(report);
  }
}

void checkHelper(appDoctorReport& report, bool fix) {
  report.HelperPath = appDoctorHelperPath(report.Directory);
  auto exists = entryExists(report.HelperPath);
  // A failing stat becomes an error finding; only a confirmed missing entry leads to the warning
  // or the write.
  if (!exists) {
    addFinding(report, "helper.stat_failed", "error",
               "Could not inspect helper path: " + exists.error().message());
    return;
  }
  if (*exists) return;
  if (!fix) {
    addFinding(report, "helper.missing", "warn", "No generic Orvanta server-side helper was found.",
               "Run `orvanta apps doctor . --fix` to add a reusable helper for tool calls, async "
               "result parsing, login URLs, and user identity.");
    return;
  }
  Status written = writeAppDoctorHelper(report.Directory, report.HelperPath);
  if (!written) {
    addFinding(report, "helper.fix_failed", "error",
               "Could not write helper: " + written.error().message());
    return;
  }
  // The recorded path is relative to the project directory, unlike the manifest entry, which uses
  // the base name.
  report.Fixed.push_back("wrote " + relPath(report.Directory, report.HelperPath));
}

// Both flags start true and can only be lowered: a warn clears Ready, and an error clears both, so
// one error among any number of warnings gives OK false.
void settleStatus(appDoctorReport& report) {
  report.OK = true;
  report.Ready = true;
  for (const appDoctorFinding& finding : report.Findings) {
    if (finding.Severity == "warn") report.Ready = false;
    if (finding.Severity == "error") report.OK = report.Ready = false;
  }
}

}  // namespace

// "--fix", like every other flag outside takesValueFlag, is passed over alone.
std::string appDoctorDir(Args words) { return firstPositionalArg(words); }

bool hasExplicitDeployFalse(const JSON* object, std::string_view key) {
  const JSON* value = memberOf(object, key);
  if (value == nullptr) return false;
  // Booleans count only when false. Strings match "false" after trimming, ignoring ASCII case,
  // e.g. " FALSE ". Numbers, null and other types never match.
  if (value->is_boolean()) return !value->get<bool>();
  if (value->is_string()) {
    return equalFoldAscii(trimSpace(value->get_ref<const std::string&>()), "false");
  }
  return false;
}

bool manifestHasFullStackDefaults(const JSON* manifest) {
  // A null pointer, a non-object or an empty object fails at once.
  if (manifest == nullptr || !manifest->is_object() || manifest->empty()) return false;
  const JSON* stack = deployManifestObject(manifest, "stack");
  if (!enabledBlock(deployManifestObject(stack, "database"))) return false;
  const JSON* auth = deployManifestObject(stack, "auth");
  std::string provider =
      toLowerAscii(trimSpace(firstNonEmpty({deployManifestString(auth, "provider"), "orvanta"})));
  if (provider != "orvanta") return false;
  std::string mode = toLowerAscii(trimSpace(
      firstNonEmpty({deployManifestString(auth, "mode"), deployManifestString(auth, "auth_mode"),
                     deployManifestString(auth, "protection")})));
  // The mode is the first non-empty of mode, auth_mode and protection. A blank mode or "lazy"
  // passes, and any other mode passes only when required is set to false, e.g. mode "strict" with
  // required "false".
  if (!mode.empty() && mode != "lazy" && !hasExplicitDeployFalse(auth, "required")) return false;
  return enabledBlock(deployManifestObject(stack, "runtime_api"));
}

appPackageInfo inspectAppPackage(const std::string& absoluteDir, appDoctorReport& report) {
  appPackageInfo info;
  // Reads at most packageMaxBytes (4 × 1024 × 1024 = 4194304); any read failure gives the same
  // missing-file warning.
  auto text = readRegularFile(absoluteDir + "/package.json", packageMaxBytes);
  if (!text) {
    addFinding(report, "package_json.missing", "warn",
               "package.json was not found; orvanta deploy can still upload, but agents cannot "
               "reliably detect framework/build scripts.",
               "Add package.json for complete source projects.");
    return info;
  }
  auto parsed = parseJSON(*text);
  // Valid JSON that is not an object, such as an array, is reported as invalid too.
  if (!parsed || !parsed->is_object()) {
    addFinding(report, "package_json.invalid", "error", "package.json is not valid JSON.",
               "Fix package.json before deploy.");
    return info;
  }
  info.Name = deployManifestString(&*parsed, "name");
  for (std::string_view block : {"dependencies", "devDependencies"}) {
    // A "next" entry in either dependencies or devDependencies marks the project as Next.js, and
    // only then is the build script checked.
    if (hasMember(deployManifestObject(&*parsed, block), "next")) info.Framework = "nextjs";
  }
  if (info.Framework == "nextjs" &&
      deployManifestString(deployManifestObject(&*parsed, "scripts"), "build").empty()) {
    addFinding(report, "scripts.build_missing", "warn", "Next.js project has no build script.",
               "Add a package.json build script such as `next build`.");
  }
  // Copied even when empty, so a project without next reports no framework.
  report.Framework = info.Framework;
  return info;
}

Result<appDoctorReport> buildAppDoctorReport(const std::string& dir, bool fix) {
  ORV_ASSIGN_OR_RETURN(std::string absolute, absolutePath(dir));
  struct stat info {};
  // A missing or unreadable path ends the command with the stat error instead of becoming a
  // finding.
  if (::stat(absolute.c_str(), &info) != 0) return systemError("stat", absolute, errno);
  if (!S_ISDIR(info.st_mode)) return Error(dir + " is not a directory");

  appDoctorReport report;
  report.Directory = absolute;
  appPackageInfo package = inspectAppPackage(absolute, report);
  // An unreadable or broken manifest ends the command before anything is written.
  ORV_ASSIGN_OR_RETURN(deployManifest manifest, readDeployManifest(absolute));
  // The path is recorded when a manifest was parsed, or when a manifest file was at least found by
  // name.
  if (manifest.object || !manifest.relativeName.empty()) {
    report.ManifestPath = absolute + "/" + manifest.relativeName;
  }
  // Runs after the package inspection because a fix writes the manifest with the package name.
  checkManifest(report, manifest, fix, package.Name);
  checkHelper(report, fix);
  checkEnvSecretFiles(absolute, report);
  // Runs last, so every finding above counts toward OK and Ready.
  settleStatus(report);
  report.Next = nextHints();
  return report;
}

Status appsDoctor(Context& ctx, Args args) {
  std::string dir = appDoctorDir(args);
  // No positional argument means the current directory.
  if (dir.empty()) dir = ".";
  ORV_ASSIGN_OR_RETURN(appDoctorReport report, buildAppDoctorReport(dir, hasFlag(args, "--fix")));
  if (hasFlag(args, "--json")) {
    ORV_TRY(printLocalResult(
        ctx.console, report.OK, [&](JSONWriter& w) { writeRecord(w, report); },
        localResultLayout::dataFirstIndented));
  } else {
    ctx.out(formatAppDoctorReport(report) + "\n");
  }
  // Warnings alone leave OK true, so the command succeeds with them; only error findings fail it,
  // and only after the report has been printed.
  if (!report.OK) return Error("app doctor found blocking issues");
  return okStatus();
}

commandSpec appsDoctorCommandSpec() {
  commandSpec spec =
      makeCommandSpec({"apps", "doctor"},
                      "Inspect or repair generic Orvanta app integration for any local project.",
                      "orvanta apps doctor [dir] [--fix] [--json]");
  spec.Description =
      "Scans an arbitrary app project for kelbrin.json, lazy Orvanta auth, database/runtime "
      "stack defaults, server-side helper, and local secret mistakes. API routes are optional; "
      "use them only when the app exposes backend actions, App API, or CLI commands. With --fix "
      "it writes only generic integration files, not business UI.";
  spec.Category = "apps";
  spec.Flags = {
      {"--fix", "", "Write missing kelbrin.json defaults and a generic server-side helper."},
      jsonFlag(),
  };
  spec.Examples = {"orvanta apps doctor .", "orvanta apps doctor . --fix"};
  return spec;
}

}  // namespace orvanta::cli
