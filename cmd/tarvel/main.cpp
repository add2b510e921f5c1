// orvanta: command-line client of the Orvanta platform.
#include <signal.h>

#include <exception>
#include <string>
#include <vector>

#include "internal/cli/frame/browser.h"
#include "internal/cli/root.h"
#include "internal/support/clock.h"
#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/support/heap.h"
#include "internal/support/process_runner.h"
#include "internal/support/signals.h"

namespace {

// The name of the final error line: TARVEL_CLI_NAME exactly as set, else "orvanta".
std::string cliName(const orvanta::Environment& env) {
  std::string name = env.get("TARVEL_CLI_NAME");
  return name.empty() ? "orvanta" : name;
}

// The final error line, as text for a person: an error may quote a platform
// reply, whose terminal controls are written escaped.
int finish(const std::string& name, const std::string& errorText) {
  orvanta::stdioConsole().err(name + ": " + errorText + "\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "orvanta";
  try {
    signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not a death
    const orvanta::Environment env = orvanta::Environment::fromProcess();
    name = cliName(env);
    orvanta::Clock& clock = orvanta::systemClock();
    orvanta::ChildProcessRunner processes(clock);
    orvanta::cli::SystemBrowser browser(processes, env);
    // Installed for every command; only the commands that watch them stop
    // on a signal instead of ending at once.
    auto interrupts = orvanta::Interrupts::create(clock, orvanta::monotonicNanoseconds);
    if (!interrupts) return finish(name, interrupts.error().message());
    if (orvanta::Status installed = (*interrupts)->install(); !installed) {
      return finish(name, installed.error().message());
    }
    // A run is one command, so a command may shape this process's heap.
    orvanta::cli::Context ctx{orvanta::stdioConsole(),
                              clock,
                              env,
                              orvanta::curlTransport(),
                              processes,
                              browser,
                              **interrupts,
                              orvanta::processHeap()};
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    orvanta::Status status = orvanta::cli::Run(ctx, words);
    orvanta::stdioConsole().flush();
    if (!status) return finish(name, status.error().message());
    return 0;
  } catch (const std::exception& e) {
    return finish(name, std::string("internal error: ") + e.what());
  } catch (...) {
    return finish(name, "internal error");
  }
}
