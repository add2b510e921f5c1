// Streams one file through a build step's log: `cat <file>` runs as a build
// command, every line passes the redacting, budgeted build log and lands in
// a sink that only counts. Used by bench/buildlog.sh to time the build log.
#include <atomic>
#include <cstdio>
#include <string>

#include "internal/appdeploy/build_command.h"
#include "internal/appdeploy/build_log.h"
#include "internal/support/console.h"
#include "internal/support/env.h"

int main(int argc, char** argv) {
  using namespace orvanta;
  if (argc != 2) {
    stdioConsole().err("usage: orvanta_bench_buildlog <file>\n");
    return 2;
  }
  std::atomic<long long> lines{0}, bytes{0};
  appdeploy::BuildLog sink = [&](std::string_view, std::string_view message) {
    lines.fetch_add(1, std::memory_order_relaxed);
    bytes.fetch_add(static_cast<long long>(message.size()), std::memory_order_relaxed);
  };
  // A budget above the file size, so every line is delivered.
  auto env = Environment::fromProcess().entries();
  appdeploy::BuildLog log = appdeploy::limitedRedactedBuildLog(sink, 1LL << 40, env);
  Status status =
      appdeploy::runBuildCommand(Cancellation::never(systemClock()), systemProcessRunner(), "",
                                 "cat", {argv[1]}, log, appdeploy::buildChildEnvironment(env));
  if (!status) {
    stdioConsole().err("orvanta_bench_buildlog: " + status.error().message() + "\n");
    return 1;
  }
  std::fprintf(stderr, "%lld lines, %lld bytes\n", lines.load(), bytes.load());
  return 0;
}
