// The start of a child program, shared by the runners of process.h: owned
// descriptors, pipes, the program lookup and posix_spawn with the child in a
// process group of its own. Not for use outside internal/support.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/support/error.h"
#include "internal/support/unique_fd.h"

namespace orvanta::spawn_detail {

using orvanta::UniqueFd;

struct PipePair {
  UniqueFd read;
  UniqueFd write;
};

// strerror's text with a lower-case first letter.
std::string errnoText(int code);

// A pipe whose both ends are closed on exec.
Result<PipePair> makePipe();

void setNonBlocking(int fd);

// The child-side plumbing of one start, kept alive until posix_spawn returns.
struct SpawnPlan {
  std::optional<PipePair> in, out, err;
};

struct SpawnRequest {
  // As the caller named it, for error texts and argv[0]. A name without "/"
  // is looked up on the PATH of `env` (empty and relative entries are never
  // used); a name with "/" is used as given.
  const std::string& program;
  const std::vector<std::string>& args;
  const std::string& dir;               // empty: ours
  const std::vector<std::string>& env;  // the child's whole environment, "NAME=value"
};

// Finds the program and starts it with the request's arguments, directory
// and environment, in a process group of its own, with default signal
// dispositions and no descriptor of ours but the three standard ones.
// Errors: `exec: "npm": executable file not found in $PATH`,
// `fork/exec ./x: permission denied` and the like.
Result<pid_t> spawnChild(const SpawnRequest& request, const SpawnPlan& plan);

}  // namespace orvanta::spawn_detail
