// Loads one service manifest file (YAML or JSON by its name) and validates
// it, the work of `services validate`. Prints the operation count and the
// digest; exits 1 when the file does not load or a rule fails. Used by
// bench/manifest_validate.sh.
#include <string>

#include "internal/dynamicservice/validate.h"
#include "internal/support/console.h"

int main(int argc, char** argv) {
  using namespace orvanta;
  if (argc != 2) {
    stdioConsole().err("usage: orvanta_bench_manifest <service.yaml|service.json>\n");
    return 2;
  }
  dynamicservice::ValidationResult result = dynamicservice::ValidateManifestFile(argv[1]);
  if (!result.status) {
    stdioConsole().err("orvanta_bench_manifest: " + result.status.error().message() + "\n");
    return 1;
  }
  stdioConsole().out(std::to_string(result.report.operations.size()) + " operations, sha256 " +
                     result.report.manifest_sha256 + "\n");
  stdioConsole().flush();
  return 0;
}
