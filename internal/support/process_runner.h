// Starting child programs as a dependency of a command: the entry point hands
// commands the real runner; a test may hand them one that records or fakes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/support/error.h"
#include "internal/support/process.h"

namespace orvanta {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual Result<ProcessResult> run(const ProcessSpec& spec) = 0;
  virtual Status startDetached(const std::string& program, const std::vector<std::string>& args,
                               const std::optional<std::vector<std::string>>& env) = 0;
};

// runProcess and startDetached of process.h.
ProcessRunner& systemProcessRunner();

}  // namespace orvanta
