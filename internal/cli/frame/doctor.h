// The installation doctor: is this the current release, started through the
// npm launcher, and which API base URL will requests use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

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
};
void writeJson(JsonWriter& w, const doctorReport& report);

Status doctor(const Words& words);
doctorReport buildDoctorReport();
std::string latestNPMVersion();
std::string effectiveBaseURL();
int compareVersionStrings(std::string_view left, std::string_view right);
// One number per "."-separated piece: its first run of ASCII digits (0 when
// there is none), saturating at the largest 64-bit value.
std::vector<std::int64_t> splitVersion(std::string_view version);
std::string formatDoctorReport(const doctorReport& report);

}  // namespace orvanta::cli
