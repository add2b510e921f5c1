// The installation doctor: is this the current release, started through the
// npm launcher, and which API base URL will requests use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct doctorReport {
  std::string Version;                // version
  std::string LatestNPMVersion;       // latest_npm_version, left out when empty
  std::string Executable;             // executable, left out when empty
  std::string NPMPackageVersion;      // npm_package_version, left out when empty
  std::string NPMPackageRoot;         // npm_package_root, left out when empty
  std::string BaseURL;                // base_url
  std::vector<std::string> Warnings;  // warnings, left out when empty
  bool OK = true;                     // ok

  static constexpr auto jsonFields() {
    return std::tuple{field("version", &doctorReport::Version),
                      omitEmpty("latest_npm_version", &doctorReport::LatestNPMVersion),
                      omitEmpty("executable", &doctorReport::Executable),
                      omitEmpty("npm_package_version", &doctorReport::NPMPackageVersion),
                      omitEmpty("npm_package_root", &doctorReport::NPMPackageRoot),
                      field("base_url", &doctorReport::BaseURL),
                      omitEmpty("warnings", &doctorReport::Warnings),
                      field("ok", &doctorReport::OK)};
  }
};

Status doctor(Context& ctx, Args args);
commandSpec doctorCommandSpec();
doctorReport buildDoctorReport(Context& ctx);
std::string latestNPMVersion(Context& ctx);
std::string effectiveBaseURL(const Environment& env);
int compareVersionStrings(std::string_view left, std::string_view right);
// One number per "."-separated piece: its first run of ASCII digits (0 when
// there is none), saturating at the largest 64-bit value.
std::vector<std::int64_t> splitVersion(std::string_view version);
std::string formatDoctorReport(const doctorReport& report);

}  // namespace orvanta::cli
