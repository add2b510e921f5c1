/*
 * Builds the effective build policy: defaults, then a caller's fallback, then the "build_policy"
 * object from the build's metadata, then a normalization that puts defaults back wherever a limit
 * is still not positive. The JSON readers turn loosely typed values into integers and string
 * lists. A value that cannot be used reads as zero or a negative number, and the merge treats
 * those as "not set".
 */
#include "internal/appdeploy/policy.h"

#include <cmath>
#include <limits>

#include "internal/support/plain_value.h"
#include "internal/support/text.h"

namespace orvanta::appdeploy {
namespace {

const std::vector<std::string>& defaultPackageManagers() {
  static const std::vector<std::string> managers{"npm", "pnpm", "yarn"};
  return managers;
}

constexpr const char* kDefaultSandbox = "local_process";

// Zero or a negative value means unset, so the default applies.
std::int64_t orDefault(std::int64_t value, std::int64_t fallback) {
  return value > 0 ? value : fallback;
}

// Only a positive override replaces the base value; zero or a negative one leaves it as it was.
std::int64_t overridden(std::int64_t base, std::int64_t override) {
  return override > 0 ? override : base;
}

// The member of an object named exactly `name`; the last one when it repeats.
const JSON* memberNamed(const JSON& object, const char* name) {
  const JSON* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    // No break, so when a key repeats, its last occurrence wins.
    if (it.key() == name) found = &it.value();
  }
  return found;
}

}  // namespace

BuildPolicy DefaultBuildPolicy() {
  BuildPolicy policy;
  policy.MaxSourceBytes = DefaultMaxSourceBytes;
  policy.MaxSourceFileBytes = DefaultMaxSourceFileBytes;
  policy.MaxSourceFiles = DefaultMaxSourceFiles;
  policy.MaxUncompressedBytes = DefaultMaxUncompressedBytes;
  policy.InstallTimeoutSec = DefaultInstallTimeoutSeconds;
  policy.BuildTimeoutSec = DefaultBuildTimeoutSeconds;
  policy.MaxOutputBytes = DefaultMaxOutputBytes;
  policy.MaxLogBytes = DefaultMaxBuildLogBytes;
  policy.AllowedPackageMgrs = defaultPackageManagers();
  policy.Sandbox = kDefaultSandbox;
  return policy;
}

BuildPolicy BuildPolicy::normalized() const {
  BuildPolicy out = *this;
  out.MaxSourceBytes = orDefault(MaxSourceBytes, DefaultMaxSourceBytes);
  out.MaxSourceFileBytes = orDefault(MaxSourceFileBytes, DefaultMaxSourceFileBytes);
  out.MaxSourceFiles = orDefault(MaxSourceFiles, DefaultMaxSourceFiles);
  out.MaxUncompressedBytes = orDefault(MaxUncompressedBytes, DefaultMaxUncompressedBytes);
  out.InstallTimeoutSec = orDefault(InstallTimeoutSec, DefaultInstallTimeoutSeconds);
  out.BuildTimeoutSec = orDefault(BuildTimeoutSec, DefaultBuildTimeoutSeconds);
  out.MaxOutputBytes = orDefault(MaxOutputBytes, DefaultMaxOutputBytes);
  out.MaxLogBytes = orDefault(MaxLogBytes, DefaultMaxBuildLogBytes);
  // An empty list means no restriction was given, so it is replaced by npm, pnpm and yarn.
  if (out.AllowedPackageMgrs.empty()) out.AllowedPackageMgrs = defaultPackageManagers();
  // A sandbox of only blanks counts as empty.
  if (trimSpace(out.Sandbox).empty()) out.Sandbox = kDefaultSandbox;
  return out;
}

bool BuildPolicy::PackageManagerAllowed(std::string_view pm) const {
  // The comparison ignores case and surrounding blanks, so " PNPM " is allowed by the default
  // list.
  std::string wanted = toLowerAscii(trimSpace(pm));
  // Checks the normalized list, so a policy with no managers set still allows the three defaults.
  for (const std::string& allowed : normalized().AllowedPackageMgrs) {
    if (toLowerAscii(trimSpace(allowed)) == wanted) return true;
  }
  return false;
}

appdeploy::ArchiveLimits BuildPolicy::ArchiveLimits() const {
  // The fields are taken as they stand, without normalizing.
  return appdeploy::ArchiveLimits{MaxSourceFiles, MaxSourceFileBytes, MaxUncompressedBytes};
}

BuildPolicy mergeBuildPolicy(const BuildPolicy& base, const BuildPolicy& override) {
  BuildPolicy out = base;
  out.MaxSourceBytes = overridden(base.MaxSourceBytes, override.MaxSourceBytes);
  out.MaxSourceFileBytes = overridden(base.MaxSourceFileBytes, override.MaxSourceFileBytes);
  out.MaxSourceFiles = overridden(base.MaxSourceFiles, override.MaxSourceFiles);
  out.MaxUncompressedBytes = overridden(base.MaxUncompressedBytes, override.MaxUncompressedBytes);
  out.InstallTimeoutSec = overridden(base.InstallTimeoutSec, override.InstallTimeoutSec);
  out.BuildTimeoutSec = overridden(base.BuildTimeoutSec, override.BuildTimeoutSec);
  out.MaxOutputBytes = overridden(base.MaxOutputBytes, override.MaxOutputBytes);
  out.MaxLogBytes = overridden(base.MaxLogBytes, override.MaxLogBytes);
  if (!override.AllowedPackageMgrs.empty()) out.AllowedPackageMgrs = override.AllowedPackageMgrs;
  // The override sandbox is trimmed before use, while the base sandbox is kept as it is.
  std::string sandbox = trimSpace(override.Sandbox);
  if (!sandbox.empty()) out.Sandbox = sandbox;
  return out;
}

BuildPolicy EffectiveBuildPolicy(const Build& build, const BuildPolicy& fallback) {
  // Fallback limits win over the defaults only where they are positive.
  BuildPolicy policy = mergeBuildPolicy(DefaultBuildPolicy(), fallback);
  // Metadata that is not an object, or that has no "build_policy", leaves the fallback result in
  // place.
  if (build.Metadata.is_object()) {
    if (const JSON* perBuild = memberNamed(build.Metadata, "build_policy")) {
      policy = mergeBuildPolicy(policy, buildPolicyFromAny(*perBuild));
    }
  }
  // Normalizing last fills any limit that is still zero or negative from the defaults.
  return policy.normalized();
}

std::int64_t int64FromAny(const JSON& value) {
  constexpr std::int64_t outOfRange = std::numeric_limits<std::int64_t>::min();
  // Signed integers are used as they are; unsigned ones are handled next, so large values cannot
  // wrap.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? outOfRange
               : static_cast<std::int64_t>(number);
  }
  if (value.is_number_float()) {
    // Truncates toward zero: 2.9 gives 2, and -2.9 gives -2.
    double cut = std::trunc(value.get<double>());
    // 2^63 itself is already out of range.
    if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0)) return outOfRange;
    return static_cast<std::int64_t>(cut);
  }
  // Strings, booleans, null and the like give 0, which the merge treats as unset.
  return 0;
}

std::int64_t intFromAny(const JSON& value) { return int64FromAny(value); }

// A value that is not an array gives an empty list, which later means the defaults.
std::vector<std::string> stringSliceFromAny(const JSON& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const JSON& element : value) {
    std::string text = trimSpace(plainValue(element));
    // Elements that are empty after trimming are dropped, so [" ", "npm"] gives just "npm".
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

BuildPolicy buildPolicyFromAny(const JSON& value) {
  BuildPolicy policy;
  // A value that is not an object leaves every field at its BuildPolicy default.
  if (!value.is_object()) return policy;
  // Sets a field only when its key is present; an absent key leaves the field untouched.
  auto number = [&](const char* key, std::int64_t& out, std::int64_t (*read)(const JSON&)) {
    if (const JSON* member = memberNamed(value, key)) out = read(*member);
  };
  number("max_source_bytes", policy.MaxSourceBytes, int64FromAny);
  number("max_source_file_bytes", policy.MaxSourceFileBytes, int64FromAny);
  number("max_source_files", policy.MaxSourceFiles, intFromAny);
  number("max_uncompressed_bytes", policy.MaxUncompressedBytes, int64FromAny);
  number("install_timeout_seconds", policy.InstallTimeoutSec, intFromAny);
  number("build_timeout_seconds", policy.BuildTimeoutSec, intFromAny);
  number("max_output_bytes", policy.MaxOutputBytes, int64FromAny);
  number("max_log_bytes", policy.MaxLogBytes, int64FromAny);
  if (const JSON* managers = memberNamed(value, "allowed_package_managers")) {
    policy.AllowedPackageMgrs = stringSliceFromAny(*managers);
  }
  // A sandbox value that is not a string is ignored rather than converted.
  if (const JSON* sandbox = memberNamed(value, "sandbox"); sandbox && sandbox->is_string()) {
    policy.Sandbox = sandbox->get<std::string>();
  }
  return policy;
}

}  // namespace orvanta::appdeploy
