/*
 * Builds and prints the health report behind `doctor`: bundled version, running executable, npm
 * wrapper variables, effective base URL and latest npm version, plus warnings, some of which mark
 * the report not OK. doctor prints the report as text or JSON. It fails only under
 * --require-latest with a not-OK report, or when a signal arrives during the build.
 */
#include "internal/cli/frame/doctor.h"

#include <unistd.h>

#include <limits>

#include "internal/cli/frame/client.h"
#include "internal/cli/frame/credentials.h"
#include "internal/cli/frame/output.h"
#include "internal/support/build_settings.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

using namespace std::chrono_literals;

constexpr const char* installCommand = "npm install orvanta@latest --prefer-online";
constexpr std::size_t maxNPMOutputBytes = 64 * 1024;

std::string executablePath() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminator, so exactly n bytes are taken.
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  // The system cannot tell: the first process argument.
  auto cmdline = readWholeFile("/proc/self/cmdline");
  if (!cmdline) return "";
  // /proc/self/cmdline separates arguments with NUL bytes. The text before the first one is the
  // first argument, or the whole text when there is no NUL.
  return cmdline->substr(0, cmdline->find('\0'));
}

void warn(doctorReport& report, std::string warning, bool failsCheck) {
  report.Warnings.push_back(std::move(warning));
  if (failsCheck) report.OK = false;
}

}  // namespace

// A non-blank KELBRIN_DOCTOR_LATEST_VERSION takes the place of the lookup, and
// KELBRIN_DOCTOR_SKIP_NPM=1 skips it. An empty result means no latest version is known, so there
// is no staleness warning.
std::string latestNPMVersion(Context& ctx) {
  std::string given = trimSpace(ctx.env.get("KELBRIN_DOCTOR_LATEST_VERSION"));
  if (!given.empty()) return given;
  if (ctx.env.get("KELBRIN_DOCTOR_SKIP_NPM") == "1") return "";

  ProcessSpec npm;
  npm.program = "npm";
  npm.args = {"view", "orvanta", "version", "--silent"};
  npm.captureStderr = false;
  npm.timeout = 3s;
  // npm starts helpers of its own; none of them may outlive the lookup or
  // hold its output open.
  npm.killGroupAfterExit = true;
  npm.drainGrace = 250ms;
  npm.env = ctx.env.entries();
  // Only the first field is ever read: an npm that prints without end must
  // not fill the memory before its deadline.
  npm.maxStdoutBytes = maxNPMOutputBytes;
  // The cancellation descriptor lets a signal stop npm before its 3-second timeout.
  npm.cancelFd = ctx.interrupts.cancellation().fd();
  try {
    auto result = ctx.processes.run(npm);
    if (!result || !result->success()) return "";
    auto fields = splitFields(result->stdoutText);
    return fields.empty() ? "" : fields.front();
  } catch (const std::exception&) {
    return "";  // a lookup that fails in any way only means no latest version
  }
}

// Requests would use a blank api_base_url as it is, but doctor reports the default in its place.
std::string effectiveBaseURL(const Environment& env) {
  const Credentials found = resolveCredentials(env);
  return found.blankFileBaseURL ? defaultBaseURL() : found.baseURL;
}

// Each dot-separated piece skips leading non-digits and then reads digits up to the first
// non-digit, so " v1.10.3-rc2" gives [1, 10, 3]. A piece without digits gives 0, and an empty
// string gives [0].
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
      // Compared before multiplying so the value saturates instead of overflowing. With value
      // 922337203685477580 and digit 8, (max - 8) / 10 is 922337203685477579, so the result
      // becomes the int64 maximum.
      value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    numbers.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return numbers;
}

// Missing trailing pieces count as 0, so "1.2" equals "1.2.0", and "1.10" is newer than "1.9".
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

doctorReport buildDoctorReport(Context& ctx) {
  doctorReport report;
  report.Version = build::version;
  report.Executable = executablePath();
  report.NPMPackageVersion = trimSpace(ctx.env.get("KELBRIN_NPM_PACKAGE_VERSION"));
  report.NPMPackageRoot = trimSpace(ctx.env.get("KELBRIN_NPM_PACKAGE_ROOT"));
  report.BaseURL = effectiveBaseURL(ctx.env);
  report.LatestNPMVersion = latestNPMVersion(ctx);
  // Only an older bundled version warns; being ahead of npm latest is fine.
  if (!report.LatestNPMVersion.empty() &&
      compareVersionStrings(report.Version, report.LatestNPMVersion) == -1) {
    warn(report, "this CLI is " + report.Version + ", but npm latest is " + report.LatestNPMVersion,
         true);
  }
  // Compared as exact strings, not by compareVersionStrings.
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
  // The text ends without a newline; doctor adds one when printing.
  return trimTrailingNewlines(b);
}

Status doctor(Context& ctx, Args args) {
  // A signal kills npm's process group and ends the command without a report.
  auto watch = ctx.interrupts.watch();
  doctorReport report = buildDoctorReport(ctx);
  // Checked after the build, because a lookup cut short by a signal only yields an empty latest
  // version; without this check a misleading report would be printed.
  if (ctx.interrupts.cancellation().cancelled()) return Error("doctor interrupted");
  // Without --require-latest, a not-OK report still returns success.
  bool failed = hasFlag(args, "--require-latest") && !report.OK;
  if (hasFlag(args, "--json")) {
    ORV_TRY(printLocalResult(
        ctx.console, report.OK, [&](JSONWriter& w) { writeJSON(w, report); },
        localResultLayout::successFirstIndented));
    // The JSON report is written first, so the caller gets both the report and the error.
    if (failed) return Error("orvanta doctor failed");
    return okStatus();
  }
  ctx.out(formatDoctorReport(report) + "\n");
  if (failed) {
    return Error(std::string("orvanta doctor failed; update with `") + installCommand +
                 "` and use `./node_modules/.bin/orvanta`");
  }
  return okStatus();
}

// Written with "tarvel" like every record; help shows "orvanta" once commandSpecWithCLIName
// rewrites the usage and examples.
commandSpec doctorCommandSpec() {
  commandSpec spec = makeCommandSpec(
      {"doctor"}, "Check CLI version, npm package wrapper, and agent bootstrap health.");
  spec.Description =
      "Use this before long deploys, especially from no-context agents. It catches stale global "
      "binaries and recommends the project-local latest npm package path.";
  spec.Usage = "tarvel doctor [--require-latest] [--json]";
  spec.Category = "account";
  spec.Flags = {
      {"--require-latest", "", "Exit non-zero when npm has a newer orvanta version."},
      rawJSONFlag(),
  };
  spec.Examples = {"tarvel doctor", "./node_modules/.bin/tarvel doctor --require-latest"};
  return spec;
}

}  // namespace orvanta::cli
