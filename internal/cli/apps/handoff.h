// The handoff command group: a handoff session lets an API or command-line
// caller start a website's action (a deployed app's, or an external
// provider's reached through its webhook) and get back a login-gated
// continuation URL at which a person finishes it.
#pragma once

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status handoff(Context& ctx, Args args);
commandSpec handoffCommandSpec();

// The words after "create": the target (an app id or a provider), the
// action id, then the flags --input, --app, --provider and --json.
Status handoffCreate(Context& ctx, Args args);
// The words after "get": the session id, then --json.
Status handoffGet(Context& ctx, Args args);

}  // namespace orvanta::cli
