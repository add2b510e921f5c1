// Packs the build artifact of one build directory (".open-next" and the
// Wrangler files) the way the local build hand-off does, prints its size and
// removes it unless "--keep" follows. Used by bench/artifact.sh.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "internal/appdeploy/artifacts.h"
#include "internal/support/console.h"

int main(int argc, char** argv) {
  bool keep = argc == 4 && std::string(argv[3]) == "--keep";
  if (argc != 3 && !keep) {
    orvanta::stdioConsole().err("usage: orvanta_bench_artifact <build-dir> <artifact> [--keep]\n");
    return 2;
  }
  orvanta::Status packed = orvanta::appdeploy::ArchiveOpenNextOutput(argv[1], argv[2]);
  if (!packed) {
    orvanta::stdioConsole().err("orvanta_bench_artifact: " + packed.error().message() + "\n");
    return 1;
  }
  struct stat info {};
  ::stat(argv[2], &info);
  orvanta::stdioConsole().out(std::to_string(info.st_size) + " bytes\n");
  orvanta::stdioConsole().flush();
  if (!keep) ::unlink(argv[2]);
  return 0;
}
