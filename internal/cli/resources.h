// The resources command: the provisioned resources of the account.
#pragma once

#include "internal/cli/commandspec.h"
#include "internal/cli/flags.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status resources(const Words& words);
commandSpec resourcesCommandSpec();

}  // namespace orvanta::cli
