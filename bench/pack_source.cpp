// Packs one project directory into a source archive, the way `deploy` does,
// prints the summary and removes the archive. Used by bench/pack.sh.
#include <unistd.h>

#include <string>

#include "internal/appdeploy/source_archive.h"
#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/support/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    orvanta::stdioConsole().err("usage: orvanta_bench_pack <project-dir>\n");
    return 2;
  }
  auto summary = orvanta::appdeploy::createSourceArchive(
      argv[1], orvanta::temporaryDirectory(orvanta::Environment::fromProcess()),
      orvanta::Cancellation::never(orvanta::systemClock()));
  if (!summary) {
    orvanta::stdioConsole().err("orvanta_bench_pack: " + summary.error().message() + "\n");
    return 1;
  }
  orvanta::stdioConsole().out(std::to_string(summary->Files) + " files, " +
                              std::to_string(summary->SizeBytes) + " bytes, sha256 " +
                              summary->Sha256 + "\n");
  orvanta::stdioConsole().flush();
  ::unlink(summary->Path.c_str());
  return 0;
}
