// The resources command: the provisioned resources of the account.
#pragma once

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status resources(const Words& words);
commandSpec resourcesCommandSpec();

}  // namespace orvanta::cli
