// The agents command: hosted agents with their versions, invocations,
// events, artifacts, memories and editable soul.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "internal/cli/agents/agents_output.h"
#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

Status agents(Context& ctx, Args args);
commandSpec agentsCommandSpec();

// The words after "deploy" and after "soul".
Status agentsDeploy(Context& ctx, Args args);
Status agentsSoul(Context& ctx, Args args);
commandSpec agentsSoulCommandSpec();

// The built-in templates, as a table or, with json, as a local result.
Status printAgentTemplates(Console& console, bool json);

// A JSON request body written by the caller.
using bodyWriter = std::function<void(JSONWriter&)>;
Result<std::string> writeBody(const bodyWriter& write);

// PATCH of the soul of an agent, printed as a soul.
Status patchAgentSoul(Context& ctx, std::string_view agentID, const bodyWriter& body, bool json);
// The current soul; an empty agent id is accepted here.
Result<cliAgentSoul> fetchAgentSoul(Context& ctx, std::string_view agentID);
// The skills with the new one in the place of every skill of its name, or
// appended when none has it.
std::vector<cliAgentSoulSkill> replaceSoulSkill(const std::vector<cliAgentSoulSkill>& current,
                                                const cliAgentSoulSkill& skill);

}  // namespace orvanta::cli
