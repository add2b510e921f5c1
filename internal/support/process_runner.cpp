#include "internal/support/process_runner.h"

namespace orvanta {
namespace {

class SystemProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessResult> run(const ProcessSpec& spec) override { return runProcess(spec); }
  Status startDetached(const std::string& program, const std::vector<std::string>& args,
                       const std::optional<std::vector<std::string>>& env) override {
    return orvanta::startDetached(program, args, env);
  }
};

}  // namespace

ProcessRunner& systemProcessRunner() {
  static SystemProcessRunner runner;
  return runner;
}

}  // namespace orvanta
