// The credits command: balance, ledger and checkout sessions for top-ups.
#pragma once

#include <string>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status credits(Context& ctx, Args args);
commandSpec creditsCommandSpec();

// The top-up body: amount_credits and amount_usd as typed, each only when given.
Result<std::string> creditTopupBody(const std::string& credits, const std::string& usd);

}  // namespace orvanta::cli
