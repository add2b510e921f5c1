// Renderers of provisioning quotes, jobs and resources, shared with invoke
// and the tool-result rendering.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/support/console.h"

namespace orvanta::cli {

// Text of a quote, job or resource reply; empty when the reply has none of
// those shapes.
std::optional<std::string> formatProvisioningResponse(std::string_view body);
std::optional<std::string> formatProvisioningJobsResponse(std::string_view body);
std::optional<std::string> formatResourcesResponse(std::string_view body);

void printProvisioningResponse(Console& console, std::string_view body, bool json);
void printInvokeResponse(Console& console, std::string_view body, bool json);
void printProvisioningJobsResponse(Console& console, std::string_view body, bool json);
void printResourcesResponse(Console& console, std::string_view body, bool json);

}  // namespace orvanta::cli
