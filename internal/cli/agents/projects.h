// The projects, db and auth commands: backend projects with their managed
// database and the auth realm of the end users of the user's own app.
#pragma once

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status projects(Context& ctx, Args args);
Status db(Context& ctx, Args args);
Status auth(Context& ctx, Args args);

commandSpec projectsCommandSpec();
commandSpec dbCommandSpec();
commandSpec authCommandSpec();

}  // namespace orvanta::cli
