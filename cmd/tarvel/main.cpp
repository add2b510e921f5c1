// orvanta: command-line client of the Orvanta platform.
#include <curl/curl.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "internal/cli/root.h"
#include "internal/support/console.h"
#include "internal/support/env.h"

namespace {

std::string cliName() {
  std::string name = orvanta::getEnv("TARVEL_CLI_NAME");
  return name.empty() ? "orvanta" : name;
}

int finish(const std::string& errorText) {
  orvanta::console().flush();
  std::string line = cliName() + ": " + errorText + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not a death
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    orvanta::Status status = orvanta::cli::Run(words);
    orvanta::console().flush();
    if (!status) return finish(status.error().message());
    return 0;
  } catch (const std::exception& e) {
    return finish(std::string("internal error: ") + e.what());
  } catch (...) {
    return finish("internal error");
  }
}
