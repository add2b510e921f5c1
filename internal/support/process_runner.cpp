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
  Result<std::unique_ptr<StreamedChild>> startStreamed(
      const StreamedProcessSpec& spec, std::shared_ptr<StreamReceiver> receiver) override {
    ORV_ASSIGN_OR_RETURN(auto child, StreamedProcess::start(spec, std::move(receiver)));
    return std::unique_ptr<StreamedChild>(std::move(child));
  }
};

}  // namespace

ProcessRunner& systemProcessRunner() {
  static SystemProcessRunner runner;
  return runner;
}

}  // namespace orvanta
