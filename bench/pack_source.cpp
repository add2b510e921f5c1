// Packs one project directory into a source archive, the way `deploy` does,
// prints the summary and removes the archive. Used by bench/pack.sh.
#include <unistd.h>

#include <string>

#include "internal/appdeploy/source_archive.h"
#include "internal/support/console.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    orvanta::printErr("usage: orvanta_bench_pack <project-dir>\n");
    return 2;
  }
  auto summary = orvanta::appdeploy::createSourceArchive(argv[1]);
  if (!summary) {
    orvanta::printErr("orvanta_bench_pack: " + summary.error().message() + "\n");
    return 1;
  }
  orvanta::printOut(std::to_string(summary->Files) + " files, " +
                    std::to_string(summary->SizeBytes) + " bytes, sha256 " + summary->Sha256 +
                    "\n");
  orvanta::console().flush();
  ::unlink(summary->Path.c_str());
  return 0;
}
