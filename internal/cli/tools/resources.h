// The resources command: the provisioned resources of the account.
#pragma once

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status resources(Context& ctx, Args args);
commandSpec resourcesCommandSpec();

}  // namespace orvanta::cli
