// Uploads one archive file to a storage URL the way `deploy` does (streamed
// from the file, chunked, under the upload time-out) and prints the peak
// resident memory of the process. Used by bench/upload.sh.
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "internal/cli/apps/source_upload.h"
#include "internal/support/clock.h"
#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/support/http.h"
#include "internal/support/process_runner.h"

namespace {

// Stands in for the browser the Context needs: open ignores its argument and returns success
// without starting anything.
class NoBrowser final : public orvanta::cli::Browser {
 public:
  orvanta::Status open(std::string_view) override { return orvanta::okStatus(); }
};

// Reads ru_maxrss of this process from getrusage, which Linux reports in kilobytes; it is the peak
// over the whole run, setup included, not just the upload.
long peakResidentKilobytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  orvanta::Console& console = orvanta::stdioConsole();
  if (argc != 3) {
    console.err("usage: orvanta_bench_upload <archive> <storage-url>\n");
    return 2;
  }
  orvanta::Environment env = orvanta::Environment::fromProcess();
  NoBrowser browser;
  // The interrupts are created but never installed here, so a signal during the upload is not
  // routed through them.
  auto interrupts =
      orvanta::Interrupts::create(orvanta::systemClock(), orvanta::monotonicNanoseconds).value();
  orvanta::cli::Context ctx{console,
                            orvanta::systemClock(),
                            env,
                            orvanta::curlTransport(),
                            orvanta::systemProcessRunner(),
                            browser,
                            *interrupts,
                            orvanta::processHeap()};
  // The upload target: a PUT to the URL from the command line, with one content-type header naming
  // a gzip body.
  orvanta::cli::deployUploadTarget upload{"PUT", argv[2], {{"content-type", "application/gzip"}}};
  // The timer brackets only uploadArchive, so building the environment and Context is not counted
  // in the seconds.
  auto started = std::chrono::steady_clock::now();
  orvanta::Status sent = orvanta::cli::uploadArchive(ctx, upload, argv[1]);
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started);
  if (!sent) {
    console.err("orvanta_bench_upload: " + sent.error().message() + "\n");
    return 1;
  }
  // One line, "seconds <s> peak_rss_kb <k>", which the calling script reads; nothing is printed on
  // success besides it.
  console.out("seconds " + std::to_string(elapsed.count()) + " peak_rss_kb " +
              std::to_string(peakResidentKilobytes()) + "\n");
  console.flush();
  return 0;
}
