/*
 * Checks the build policy rules: the defaults when nothing is set, the layering in which a build's
 * "build_policy" metadata beats a caller's fallback, which beats the defaults, how loosely typed
 * JSON is read into numbers, lists and strings, how package manager names are matched, and how a
 * Build record decodes. Two helpers make each case show which layer won: one wraps a policy text
 * in build metadata, and the other makes a fallback that sets nothing but the build timeout.
 */
#include "internal/appdeploy/policy.h"

#include <gtest/gtest.h>

namespace orvanta::appdeploy {
namespace {

// The text is spliced in unchecked; text that does not parse fails the expectation and leaves
// Metadata at its default, which reads as no policy at all.
Build buildWithPolicy(std::string_view policyJSON) {
  Build build;
  auto metadata = parseJSON(std::string("{\"build_policy\":") + std::string(policyJSON) + "}");
  EXPECT_TRUE(metadata) << policyJSON;
  if (metadata) build.Metadata = *metadata;
  return build;
}

// Only the build timeout is set, so any other member in a result has to come from the defaults or
// the metadata.
BuildPolicy fallbackWithTimeout(std::int64_t seconds) {
  BuildPolicy fallback;
  fallback.BuildTimeoutSec = seconds;
  return fallback;
}

// With both layers empty, every member comes from DefaultBuildPolicy, and ArchiveLimits copies
// just the three extraction members.
TEST(BuildPolicy, DefaultsWithoutMetadataOrFallback) {
  BuildPolicy policy = EffectiveBuildPolicy(Build{}, BuildPolicy{});
  EXPECT_EQ(policy.MaxSourceBytes, 524288000);
  EXPECT_EQ(policy.MaxSourceFileBytes, 104857600);
  EXPECT_EQ(policy.MaxSourceFiles, 50000);
  EXPECT_EQ(policy.MaxUncompressedBytes, 2147483648);
  EXPECT_EQ(policy.InstallTimeoutSec, 900);
  EXPECT_EQ(policy.BuildTimeoutSec, 1800);
  EXPECT_EQ(policy.MaxOutputBytes, 524288000);
  EXPECT_EQ(policy.MaxLogBytes, 4194304);
  EXPECT_EQ(policy.AllowedPackageMgrs, (std::vector<std::string>{"npm", "pnpm", "yarn"}));
  EXPECT_EQ(policy.Sandbox, "local_process");
  ArchiveLimits limits = policy.ArchiveLimits();
  EXPECT_EQ(limits.MaxFiles, 50000);
  EXPECT_EQ(limits.MaxFileBytes, 104857600);
  EXPECT_EQ(limits.MaxUncompressedBytes, 2147483648);
}

// 600 wins over the fallback of 2700. The values 0, the string "600" and -5 count as unset, so
// 2700 stays. 600.9 is cut to 600. 1e30 and 2^63 leave the 64-bit range and turn negative, so they
// are unset too. A policy that is a string, a list or null sets nothing. The install timeout stays
// at 900 in every case because neither layer sets it.
TEST(BuildPolicy, PerBuildValuesBeatTheFallbackWhichBeatsTheDefaults) {
  struct Case {
    const char* policy;
    std::int64_t wantBuildTimeout;
  } cases[] = {{"{\"build_timeout_seconds\":600}", 600},
               {"{\"build_timeout_seconds\":0}", 2700},
               {"{\"build_timeout_seconds\":\"600\"}", 2700},
               {"{\"build_timeout_seconds\":-5}", 2700},
               {"{\"build_timeout_seconds\":600.9}", 600},
               {"{\"build_timeout_seconds\":1e30}", 2700},
               {"{\"build_timeout_seconds\":9223372036854775808}", 2700},
               {"\"build_timeout_seconds\"", 2700},
               {"[600]", 2700},
               {"null", 2700}};
  for (const Case& c : cases) {
    BuildPolicy policy = EffectiveBuildPolicy(buildWithPolicy(c.policy), fallbackWithTimeout(2700));
    EXPECT_EQ(policy.BuildTimeoutSec, c.wantBuildTimeout) << c.policy;
    EXPECT_EQ(policy.InstallTimeoutSec, 900) << c.policy;
  }
}

// 1024.9 is cut to 1024. In the list, " pnpm " is trimmed, 5 and true become "5" and "true", and
// "" is dropped. The sandbox "  vm  " comes out trimmed by the merge.
TEST(BuildPolicy, ReadsEveryMemberOfBuildPolicy) {
  BuildPolicy policy = EffectiveBuildPolicy(
      buildWithPolicy(R"({"max_source_bytes":1,"max_source_file_bytes":2,"max_source_files":3,
        "max_uncompressed_bytes":4,"install_timeout_seconds":5,"build_timeout_seconds":6,
        "max_output_bytes":7,"max_log_bytes":1024.9,"allowed_package_managers":[" pnpm ",5,"",true],
        "sandbox":"  vm  "})"),
      BuildPolicy{});
  EXPECT_EQ(policy.MaxSourceBytes, 1);
  EXPECT_EQ(policy.MaxSourceFileBytes, 2);
  EXPECT_EQ(policy.MaxSourceFiles, 3);
  EXPECT_EQ(policy.MaxUncompressedBytes, 4);
  EXPECT_EQ(policy.InstallTimeoutSec, 5);
  EXPECT_EQ(policy.BuildTimeoutSec, 6);
  EXPECT_EQ(policy.MaxOutputBytes, 7);
  EXPECT_EQ(policy.MaxLogBytes, 1024);
  EXPECT_EQ(policy.AllowedPackageMgrs, (std::vector<std::string>{"pnpm", "5", "true"}));
  EXPECT_EQ(policy.Sandbox, "vm");
}

TEST(BuildPolicy, SandboxAndPackageManagerLists) {
  // A blank sandbox and a sandbox that is not a string both leave it unset, so the default
  // "local_process" appears.
  EXPECT_EQ(EffectiveBuildPolicy(buildWithPolicy(R"({"sandbox":"   "})"), {}).Sandbox,
            "local_process");
  EXPECT_EQ(EffectiveBuildPolicy(buildWithPolicy(R"({"sandbox":7})"), {}).Sandbox, "local_process");

  // An empty list is unset, not "allow nothing", so the three defaults return.
  BuildPolicy empty =
      EffectiveBuildPolicy(buildWithPolicy(R"({"allowed_package_managers":[]})"), {});
  EXPECT_EQ(empty.AllowedPackageMgrs, (std::vector<std::string>{"npm", "pnpm", "yarn"}));

  BuildPolicy yarnOnly =
      EffectiveBuildPolicy(buildWithPolicy(R"({"allowed_package_managers":["yarn"]})"), {});
  // The asked name is trimmed and lower-cased before the lookup, so "  Yarn " matches "yarn".
  EXPECT_FALSE(yarnOnly.PackageManagerAllowed("npm"));
  EXPECT_TRUE(yarnOnly.PackageManagerAllowed("  Yarn "));

  BuildPolicy shouting;
  shouting.AllowedPackageMgrs = {" PNPM "};
  EXPECT_TRUE(shouting.PackageManagerAllowed("pnpm"));
  EXPECT_FALSE(shouting.PackageManagerAllowed("npm"));
  // An unset list is normalised to npm, pnpm and yarn before the lookup.
  EXPECT_TRUE(BuildPolicy{}.PackageManagerAllowed("yarn"));
  EXPECT_FALSE(BuildPolicy{}.PackageManagerAllowed("bun"));

  // A set sandbox stays untrimmed through normalisation; a merge trims it.
  BuildPolicy spaced;
  spaced.Sandbox = " box ";
  EXPECT_EQ(spaced.normalized().Sandbox, " box ");
  EXPECT_EQ(mergeBuildPolicy(BuildPolicy{}, spaced).Sandbox, "box");
}

// Writing to the override after the merge must not show up in the merged policy.
TEST(BuildPolicy, MergedListsAreCopiesThatShareNothing) {
  BuildPolicy override;
  override.AllowedPackageMgrs = {"npm"};
  BuildPolicy merged = mergeBuildPolicy(DefaultBuildPolicy(), override);
  override.AllowedPackageMgrs[0] = "changed";
  EXPECT_EQ(merged.AllowedPackageMgrs, std::vector<std::string>{"npm"});
}

// Fractions are cut toward zero (-0.5 gives 0, -7.9 gives -7), anything that is not a number gives
// 0, INT64_MAX is kept, and 2^64-1 and 1e19 fall outside the range and give INT64_MIN. Both
// readers must agree on every case.
TEST(AnyValueReaders, NumbersAndLists) {
  struct Case {
    const char* json;
    std::int64_t want;
  } cases[] = {{"42", 42},
               {"1.9", 1},
               {"-0.5", 0},
               {"-7.9", -7},
               {"\"5\"", 0},
               {"true", 0},
               {"null", 0},
               {"[1]", 0},
               {"{}", 0},
               {"9223372036854775807", 9223372036854775807},
               {"18446744073709551615", INT64_MIN},
               {"1e19", INT64_MIN}};
  for (const Case& c : cases) {
    auto value = parseJSON(c.json);
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(int64FromAny(*value), c.want) << c.json;
    EXPECT_EQ(intFromAny(*value), c.want) << c.json;
  }
  // null prints as "<nil>" and an object as "map[k:1]", and the blank "  " is dropped; a lone
  // string is not a list.
  EXPECT_EQ(stringSliceFromAny(*parseJSON(R"([" a ", 1.5, null, {"k":1}, "  "])")),
            (std::vector<std::string>{"a", "1.5", "<nil>", "map[k:1]"}));
  EXPECT_TRUE(stringSliceFromAny(*parseJSON(R"("npm")")).empty());
}

// The key "ID" is expected to fill the member named "id", an unknown key is ignored, ".5" seconds
// becomes 500000000 nanoseconds, and null leaves an optional empty.
TEST(BuildRecord, DecodesMembersAndTimestamps) {
  auto build =
      decodeJSONText<Build>(R"({"ID":"b1","name":"App","app_id":"a1","output_size_bytes":12,
      "metadata":{"build_policy":{"max_log_bytes":5}},"created_at":"2026-01-02T03:04:05.5Z",
      "completed_at":null,"unknown":true})");
  ASSERT_TRUE(build) << build.error().message();
  EXPECT_EQ(build->ID, "b1");
  EXPECT_EQ(build->Name, "App");
  EXPECT_EQ(build->AppID, "a1");
  EXPECT_EQ(build->OutputSizeBytes, 12);
  EXPECT_TRUE(build->CreatedAt.has_value());
  EXPECT_EQ(build->CreatedAt->moment, (Timestamp{1767323045, 500000000}));
  EXPECT_FALSE(build->CompletedAt.has_value());
  EXPECT_EQ(EffectiveBuildPolicy(*build, {}).MaxLogBytes, 5);

  // Each of these makes the whole decode fail, not just one member: a blank, worded or numeric
  // timestamp, a list as metadata, or a fraction for an integer.
  for (const char* bad :
       {R"({"created_at":""})", R"({"created_at":"yesterday"})", R"({"created_at":5})",
        R"({"metadata":[]})", R"({"output_size_bytes":1.5})"}) {
    EXPECT_FALSE(decodeJSONText<Build>(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvanta::appdeploy
