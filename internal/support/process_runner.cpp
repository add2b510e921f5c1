/*
 * Forwards the runner interface to the free functions of process.h, handing them the clock given
 * at construction; systemProcessRunner returns one shared runner on the system clock.
 */
#include "internal/support/process_runner.h"

namespace orvanta {

Result<ProcessResult> ChildProcessRunner::run(const ProcessSpec& spec) {
  return runProcess(spec, clock_);
}

Status ChildProcessRunner::startDetached(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::vector<std::string>& env) {
  return orvanta::startDetached(program, args, env);
}

Result<std::unique_ptr<StreamedChild>> ChildProcessRunner::startStreamed(
    const StreamedProcessSpec& spec, std::shared_ptr<StreamReceiver> receiver) {
  ORV_ASSIGN_OR_RETURN(auto child, StreamedProcess::start(spec, std::move(receiver), clock_));
  return std::unique_ptr<StreamedChild>(std::move(child));
}

ProcessRunner& systemProcessRunner() {
  // Built on first call; C++ runs this initialisation once even when several threads call at the
  // same time.
  static ChildProcessRunner runner(systemClock());
  return runner;
}

}  // namespace orvanta
