// Re-indents one JSON file to standard output, the way printPrettyJSON does
// for a reply body. Used by bench/run.sh to time re-indenting large bodies.
#include <string>

#include "internal/cli/frame/output.h"
#include "internal/support/console.h"
#include "internal/support/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    orvanta::stdioConsole().err("usage: orvanta_bench_pretty <file.json>\n");
    return 2;
  }
  orvanta::Result<std::string> body = orvanta::readWholeFile(argv[1]);
  if (!body) {
    orvanta::stdioConsole().err("orvanta_bench_pretty: " + body.error().message() + "\n");
    return 1;
  }
  orvanta::cli::printPrettyJSON(orvanta::stdioConsole(), *body);
  orvanta::stdioConsole().flush();
  return 0;
}
