// The catalog records of the agents group and the usage lines that its
// errors share with them.
#pragma once

#include "internal/cli/frame/commandspec.h"
#include "internal/support/error.h"

namespace orvanta::cli {

inline constexpr const char* agentsGetUsage = "orvanta agents get <agent-id> [--json]";
inline constexpr const char* agentsVersionsUsage = "orvanta agents versions <agent-id> [--json]";
inline constexpr const char* agentsMemoriesUsage = "orvanta agents memories <agent-id> [--json]";
inline constexpr const char* agentsMemoryDeleteUsage =
    "orvanta agents memory-delete <agent-id> <memory-id> [--json]";
inline constexpr const char* agentsInvocationUsage =
    "orvanta agents invocation <invocation-id> [--json]";
inline constexpr const char* agentsEventsUsage = "orvanta agents events <invocation-id> [--json]";
inline constexpr const char* agentsArtifactsUsage =
    "orvanta agents artifacts <invocation-id> [--json]";
inline constexpr const char* agentsInvokeUsage =
    "orvanta agents invoke <agent-id> --input '{...}' [--version-id agv_...] [--json]";
inline constexpr const char* agentsSoulGetUsage = "orvanta agents soul get <agent-id> [--json]";
inline constexpr const char* agentsSoulSkillUsage =
    "orvanta agents soul skill set <agent-id> <name> <skill-dir|SKILL.md> [--json]";
inline constexpr const char* agentsSoulMemoryUsage =
    "orvanta agents soul memory add <agent-id> [--memory text] [--memory-file memories.json] "
    "[--json]";

// The error of a usage line: "usage: " and the line.
Error usageError(const char* line);

// The record of the group itself, without children.
commandSpec agentsHeaderSpec();
commandSpec agentsTemplatesSpec();
commandSpec agentsListSpec();
commandSpec agentsGetSpec();
commandSpec agentsCreateSpec();
commandSpec agentsUpdateSpec();
commandSpec agentsDeploySpec();
commandSpec agentsInvokeSpec();
commandSpec agentsInvocationSpec();
commandSpec agentsVersionsSpec();
commandSpec agentsMemoriesSpec();
commandSpec agentsMemoryAddSpec();
commandSpec agentsMemoryDeleteSpec();
commandSpec agentsEventsSpec();
commandSpec agentsArtifactsSpec();

// The soul sub-group: its own record and its five words.
commandSpec agentsSoulHeaderSpec();
commandSpec agentsSoulGetSpec();
commandSpec agentsSoulAgentMDSpec();
commandSpec agentsSoulManifestSpec();
commandSpec agentsSoulSkillSpec();
commandSpec agentsSoulMemorySpec();

}  // namespace orvanta::cli
