// The platform's record of one app build and the build policy that limits
// it: sizes of the source archive, time limits of the install and build
// steps, the log budget and the package managers a build may use. The
// platform tightens or loosens the policy per build through the member
// "build_policy" of the build's metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "internal/support/json.h"
#include "internal/support/json_record.h"
#include "internal/support/rfc3339_time.h"

namespace orvanta::appdeploy {

// The platform's record of one app build. Only ID, Name, AppID and Metadata
// are read here; the rest is carried for the callers.
struct Build {
  std::string ID;         // id: names the work directory and the build's platform paths
  std::string AccountID;  // account_id
  std::string AppID;      // app_id: second choice for the worker name
  std::string SourceID;   // source_id
  std::string Name;       // name: first choice for the worker name
  std::string Framework;  // framework, "nextjs" for example
  std::string Mode;       // mode
  std::string Target;     // target, "cloudflare" for example
  std::string Status;     // status
  std::string LeaseID;    // lease_id
  std::optional<RFC3339Time> LeasedUntil;  // leased_until
  std::string OutputArtifactPath;          // output_artifact_path
  std::string OutputKind;                  // output_kind
  std::int64_t OutputSizeBytes = 0;        // output_size_bytes
  std::string OutputSHA256;                // output_sha256
  std::string FailureReason;               // failure_reason
  JSON Metadata;  // metadata (object); "build_policy" holds the per-build policy
  std::optional<RFC3339Time> CreatedAt;    // created_at
  std::optional<RFC3339Time> UpdatedAt;    // updated_at
  std::optional<RFC3339Time> StartedAt;    // started_at
  std::optional<RFC3339Time> CompletedAt;  // completed_at

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &Build::ID),
                      field("account_id", &Build::AccountID),
                      field("app_id", &Build::AppID),
                      field("source_id", &Build::SourceID),
                      field("name", &Build::Name),
                      field("framework", &Build::Framework),
                      field("mode", &Build::Mode),
                      field("target", &Build::Target),
                      field("status", &Build::Status),
                      field("lease_id", &Build::LeaseID),
                      field("leased_until", &Build::LeasedUntil),
                      field("output_artifact_path", &Build::OutputArtifactPath),
                      field("output_kind", &Build::OutputKind),
                      field("output_size_bytes", &Build::OutputSizeBytes),
                      field("output_sha256", &Build::OutputSHA256),
                      field("failure_reason", &Build::FailureReason),
                      field("metadata", &Build::Metadata),
                      field("created_at", &Build::CreatedAt),
                      field("updated_at", &Build::UpdatedAt),
                      field("started_at", &Build::StartedAt),
                      field("completed_at", &Build::CompletedAt)};
  }
};

inline constexpr std::int64_t DefaultMaxSourceBytes = 524288000;      // 500 MiB
inline constexpr std::int64_t DefaultMaxSourceFileBytes = 104857600;  // 100 MiB
inline constexpr std::int64_t DefaultMaxSourceFiles = 50000;
inline constexpr std::int64_t DefaultMaxUncompressedBytes = 2147483648;  // 2 GiB
inline constexpr std::int64_t DefaultInstallTimeoutSeconds = 900;
inline constexpr std::int64_t DefaultBuildTimeoutSeconds = 1800;
inline constexpr std::int64_t DefaultMaxOutputBytes = 524288000;  // 500 MiB
inline constexpr std::int64_t DefaultMaxBuildLogBytes = 4194304;  // 4 MiB

// The limits of one extraction; zero or less means the extraction's own default.
struct ArchiveLimits {
  std::int64_t MaxFiles = 0;
  std::int64_t MaxFileBytes = 0;
  std::int64_t MaxUncompressedBytes = 0;
};

// The limits of one build. A number of zero or less means "not set".
struct BuildPolicy {
  std::int64_t MaxSourceBytes = 0;              // carried, not enforced here
  std::int64_t MaxSourceFileBytes = 0;          // extraction: size of one file
  std::int64_t MaxSourceFiles = 0;              // extraction: number of regular files
  std::int64_t MaxUncompressedBytes = 0;        // extraction: sum of file sizes
  std::int64_t InstallTimeoutSec = 0;           // each of the two install steps
  std::int64_t BuildTimeoutSec = 0;             // the OpenNext build
  std::int64_t MaxOutputBytes = 0;              // carried, not enforced here
  std::int64_t MaxLogBytes = 0;                 // byte budget of the build log
  std::vector<std::string> AllowedPackageMgrs;  // empty: not set
  std::string Sandbox;                          // blank: not set; carried

  // Every unset member at its default; a set Sandbox stays as it is (untrimmed).
  BuildPolicy normalized() const;
  // Whether `pm`, trimmed and lower-cased, is in the normalised allow-list
  // (whose elements are compared trimmed and lower-cased too).
  bool PackageManagerAllowed(std::string_view pm) const;
  // The extraction limits of this policy (unset members stay unset).
  appdeploy::ArchiveLimits ArchiveLimits() const;
};

BuildPolicy DefaultBuildPolicy();

// The policy that governs one build: the defaults, then `fallback` merged
// over them, then the build's "build_policy" metadata merged over that,
// normalised. The platform's per-build values win over the caller's fallback.
BuildPolicy EffectiveBuildPolicy(const Build& build, const BuildPolicy& fallback);

// `base` with every set member of `override` in its place (a non-empty list
// replaces the whole list; a non-blank Sandbox replaces it trimmed).
BuildPolicy mergeBuildPolicy(const BuildPolicy& base, const BuildPolicy& override);

// The members found in a decoded "build_policy" object; everything else,
// and anything that is not an object, leaves members unset. Never fails.
BuildPolicy buildPolicyFromAny(const JSON& value);

// A whole number unchanged, a fraction cut toward zero, anything else 0; a
// number outside the signed 64-bit range gives a negative value.
std::int64_t int64FromAny(const JSON& value);
std::int64_t intFromAny(const JSON& value);

// The elements of a JSON list in their plain text form, trimmed, blank ones
// dropped; anything but a list gives an empty list.
std::vector<std::string> stringSliceFromAny(const JSON& value);

}  // namespace orvanta::appdeploy
