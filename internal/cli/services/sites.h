// The sites command group: a website's site manifest scaffolded with its
// local signing secret, validated through the site compiler, and published
// by the platform from the site's well-known URL.
#pragma once

#include <optional>
#include <string_view>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/dynamicservice/site.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status sites(Context& ctx, Args args);
commandSpec sitesCommandSpec();

// The website URL `sites init` and `sites validate` use when none is given.
inline constexpr std::string_view placeholderSiteURL = "https://example.com";

// The starter manifest of `sites init`: one invoke service, a shared price
// only when one is given.
dynamicservice::SiteManifest sampleSiteManifest(std::string_view displayName,
                                                std::string_view baseURL,
                                                std::optional<double> price);

// The flag's trimmed value as a price: nothing when it is absent, else a
// finite decimal number of at least 0 ("inf", "nan" and trailing
// characters are not numbers).
Result<std::optional<double>> optionalFloatFlag(Args words, std::string_view flag);

}  // namespace orvanta::cli
