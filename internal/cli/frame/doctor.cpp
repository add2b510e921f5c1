#include "internal/cli/frame/doctor.h"

#include <unistd.h>

#include <limits>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/output.h"
#include "internal/cli/root.h"
#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/support/files.h"
#include "internal/support/process.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

constexpr const char* installCommand = "npm install orvanta@latest --prefer-online";

std::string trimmedEnv(const char* name) { return trimSpace(getEnv(name)); }

std::string executablePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  // The system cannot tell: the first process argument.
  auto cmdline = readWholeFile("/proc/self/cmdline");
  if (!cmdline) return "";
  return cmdline->substr(0, cmdline->find('\0'));
}

void warn(doctorReport& report, std::string warning, bool failsCheck) {
  report.Warnings.push_back(std::move(warning));
  if (failsCheck) report.OK = false;
}

}  // namespace

void writeJson(JsonWriter& w, const doctorReport& report) {
  w.beginObject()
      .member("version", report.Version)
      .memberOmitEmpty("latest_npm_version", report.LatestNPMVersion)
      .memberOmitEmpty("executable", report.Executable)
      .memberOmitEmpty("npm_package_version", report.NPMPackageVersion)
      .memberOmitEmpty("npm_package_root", report.NPMPackageRoot)
      .member("base_url", report.BaseURL)
      .memberOmitEmpty("warnings", report.Warnings)
      .member("ok", report.OK)
      .endObject();
}

std::string latestNPMVersion() {
  std::string given = trimmedEnv("KELBRIN_DOCTOR_LATEST_VERSION");
  if (!given.empty()) return given;
  if (getEnv("KELBRIN_DOCTOR_SKIP_NPM") == "1") return "";

  ProcessSpec npm;
  npm.program = "npm";
  npm.args = {"view", "orvanta", "version", "--silent"};
  npm.captureStderr = false;
  npm.timeout = 3s;
  // npm starts helpers of its own; none of them may outlive the lookup or
  // hold its output open.
  npm.killGroupAfterExit = true;
  npm.drainGrace = 250ms;
  auto result = runProcess(npm);
  if (!result || !result->success()) return "";
  auto fields = splitFields(result->stdoutText);
  return fields.empty() ? "" : fields.front();
}

std::string effectiveBaseURL() {
  std::string fromEnv = trimTrailing(getEnv("TARVEL_BASE_URL"), '/');
  if (!fromEnv.empty()) return fromEnv;
  auto config = loadCLIConfig();
  if (config && !trimSpace(config->APIBaseURL).empty()) {
    // A value of only slashes is no base URL: requests fall back to the default.
    std::string fromFile = trimTrailing(config->APIBaseURL, '/');
    if (!fromFile.empty()) return fromFile;
  }
  return defaultBaseURL();
}

std::vector<std::int64_t> splitVersion(std::string_view version) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  std::string text = trimSpace(version);
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    std::string_view piece = std::string_view(text).substr(
        start, dot == std::string::npos ? std::string::npos : dot - start);
    std::size_t i = 0;
    while (i < piece.size() && !(piece[i] >= '0' && piece[i] <= '9')) ++i;
    std::int64_t value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
      int digit = piece[i] - '0';
      value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    numbers.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return numbers;
}

int compareVersionStrings(std::string_view left, std::string_view right) {
  auto a = splitVersion(left);
  auto b = splitVersion(right);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::int64_t x = i < a.size() ? a[i] : 0;
    std::int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

doctorReport buildDoctorReport() {
  doctorReport report;
  report.Version = cliVersion;
  report.Executable = executablePath();
  report.NPMPackageVersion = trimmedEnv("KELBRIN_NPM_PACKAGE_VERSION");
  report.NPMPackageRoot = trimmedEnv("KELBRIN_NPM_PACKAGE_ROOT");
  report.BaseURL = effectiveBaseURL();
  report.LatestNPMVersion = latestNPMVersion();
  if (!report.LatestNPMVersion.empty() &&
      compareVersionStrings(report.Version, report.LatestNPMVersion) == -1) {
    warn(report, "this CLI is " + report.Version + ", but npm latest is " + report.LatestNPMVersion,
         true);
  }
  if (!report.NPMPackageVersion.empty() && report.NPMPackageVersion != report.Version) {
    warn(report,
         "npm package version " + report.NPMPackageVersion +
             " does not match bundled CLI version " + report.Version,
         true);
  }
  if (report.NPMPackageRoot.empty()) {
    warn(report,
         std::string("CLI was not launched through the npm orvanta wrapper; if an agent is "
                     "bootstrapping, prefer `") +
             installCommand + "` then `./node_modules/.bin/orvanta`",
         false);
  }
  return report;
}

std::string formatDoctorReport(const doctorReport& report) {
  std::string b = "Orvanta doctor\n";
  writeField(b, "version", report.Version);
  writeField(b, "npm latest", report.LatestNPMVersion);
  writeField(b, "executable", report.Executable);
  writeField(b, "npm package", report.NPMPackageVersion);
  writeField(b, "package root", report.NPMPackageRoot);
  writeField(b, "base url", report.BaseURL);
  writeField(b, "status", report.OK ? "ok" : "update recommended");
  if (!report.Warnings.empty()) {
    b += "Warnings:\n";
    for (const auto& warning : report.Warnings) b += "  - " + warning + "\n";
  }
  b += "Agent bootstrap:\n";
  b += std::string("  ") + installCommand + "\n";
  b += "  ./node_modules/.bin/orvanta doctor --require-latest\n";
  b += "  ./node_modules/.bin/orvanta recipes\n";
  return trimTrailingNewlines(b);
}

Status doctor(const Words& words) {
  doctorReport report = buildDoctorReport();
  bool failed = hasFlag(words, "--require-latest") && !report.OK;
  if (hasFlag(words, "--json")) {
    JsonWriter w(JsonWriter::Style::indented);
    w.beginObject().key("success").boolean(report.OK).key("data");
    writeJson(w, report);
    w.endObject();
    auto text = w.finish();
    if (!text) return text.error();
    printOut(*text + "\n");
    if (failed) return Error("orvanta doctor failed");
    return okStatus();
  }
  printOut(formatDoctorReport(report) + "\n");
  if (failed) {
    return Error(std::string("orvanta doctor failed; update with `") + installCommand +
                 "` and use `./node_modules/.bin/orvanta`");
  }
  return okStatus();
}

}  // namespace orvanta::cli
