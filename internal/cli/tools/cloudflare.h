// `cloudflare workers deploy`: a Cloudflare Worker script published through
// the platform's provisioning service. The command only assembles the
// capability input; `provision service` quotes, confirms, creates the job and
// optionally waits for it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status cloudflare(Context& ctx, Args args);
commandSpec cloudflareCommandSpec();

// Name-to-value map of "--secret name=value" flags: cut at the first "=",
// the name trimmed; a value without "=" or with a blank name is dropped; a
// later value for a name replaces the earlier one.
std::map<std::string, std::string> secretFlags(const std::vector<std::string>& values);

// The compact JSON input of "cloudflare.workers.deploy" from the words
// after "deploy" (reads "--script-file" when no inline script is given).
Result<std::string> cloudflareWorkerInput(Args words);

}  // namespace orvanta::cli
