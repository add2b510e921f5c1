// What a command may touch of the outside world. The entry point builds one
// Context of the real things; command tests build one of fakes.
#pragma once

#include <functional>
#include <string_view>

#include "internal/cli/frame/flags.h"
#include "internal/support/clock.h"
#include "internal/support/console.h"
#include "internal/support/env.h"
#include "internal/support/error.h"
#include "internal/support/heap.h"
#include "internal/support/http.h"
#include "internal/support/process_runner.h"
#include "internal/support/signals.h"

namespace orvanta::cli {

// Opens a URL in the user's default browser without waiting for it.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual Status open(std::string_view url) = 0;
};

struct Context {
  Console& console;
  Clock& clock;
  const Environment& env;
  HTTPTransport& transport;
  ProcessRunner& processes;
  Browser& browser;
  // SIGINT and SIGTERM: a command that runs children or holds temporary
  // files watches them, and on the first one stops its children, removes
  // what it made and ends with an error.
  Interrupts& interrupts;
  // This process's heap, for a command about to build a great many small
  // records from one large input.
  Heap& heap;

  void out(std::string_view bytes) const { console.out(bytes); }
  void err(std::string_view bytes) const { console.err(bytes); }
};

// A command handler: the words after its command word, in order and form.
// A family that needs a value of the program beyond the context (root hands
// some families the tool-result tables) has it bound into its handler.
using Handler = std::function<Status(Context& ctx, Args args)>;

}  // namespace orvanta::cli
