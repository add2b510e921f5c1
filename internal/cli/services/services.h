// The services command group: the user's dynamic services (list, upload,
// update, configuration, publication), service cards, local validation
// and the built-in templates.
#pragma once

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"

namespace orvanta::cli {

Status services(Context& ctx, Args args);
commandSpec servicesCommandSpec();

// The template words of `services templates` (also `services template`).
Status servicesTemplates(Context& ctx, Args args);
commandSpec servicesTemplatesCommandSpec();

}  // namespace orvanta::cli
