// Starting child programs as a dependency of a command: the entry point hands
// commands the real runner; a test may hand them one that records or fakes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/support/clock.h"
#include "internal/support/error.h"
#include "internal/support/process.h"

namespace orvanta {

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual Result<ProcessResult> run(const ProcessSpec& spec) = 0;
  virtual Status startDetached(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env) = 0;
  // A child whose output the receiver takes line by line while the caller
  // waits (StreamedProcess::start).
  virtual Result<std::unique_ptr<StreamedChild>> startStreamed(
      const StreamedProcessSpec& spec, std::shared_ptr<StreamReceiver> receiver) = 0;
};

// runProcess, startDetached and StreamedProcess::start of process.h, their
// deadlines and waits read on the given clock.
class ChildProcessRunner final : public ProcessRunner {
 public:
  explicit ChildProcessRunner(Clock& clock) : clock_(clock) {}
  Result<ProcessResult> run(const ProcessSpec& spec) override;
  Status startDetached(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) override;
  Result<std::unique_ptr<StreamedChild>> startStreamed(
      const StreamedProcessSpec& spec, std::shared_ptr<StreamReceiver> receiver) override;

 private:
  Clock& clock_;
};

// The runner of real children on the system clock.
ProcessRunner& systemProcessRunner();

}  // namespace orvanta
