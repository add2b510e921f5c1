// The provision command: quotes, jobs created from them, and the wait for a job.
#pragma once

#include <string>
#include <string_view>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

Status provision(Context& ctx, Args args);

commandSpec provisionCommandSpec();

// Request bodies, exactly as sent.
std::string provisioningQuoteBody(std::string_view capabilityID, std::string_view inputJSON);
std::string provisioningJobBody(std::string_view quoteID, bool confirm);
Result<std::string> provisioningResumeBody(Args words);

Result<std::string> createProvisioningJob(Context& ctx, std::string_view quoteID, bool confirm);

// The resume input: an object, or null when "--input" is the literal null
// and "--accept-provider-tos" is absent.
Result<JSON> resumeInputFromFlags(Args words);

Result<std::string> quoteIDFromResponse(std::string_view body);
Result<std::string> jobIDFromResponse(std::string_view body);
Result<std::string> jobStatusFromResponse(std::string_view body);

// Polls the job until it leaves "queued" and "running", printing the last reply.
Status waitForJob(Context& ctx, std::string_view jobID, Args words);

}  // namespace orvanta::cli
