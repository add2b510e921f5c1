#include "internal/cli/root.h"

#include <string>

#include "internal/cli/frame/account.h"
#include "internal/cli/tools/capabilities.h"
#include "internal/cli/frame/commandspec.h"
#include "internal/cli/tools/credits.h"
#include "internal/cli/frame/doctor.h"
#include "internal/cli/tools/invoke.h"
#include "internal/cli/frame/login.h"
#include "internal/cli/tools/provision.h"
#include "internal/cli/frame/recipes.h"
#include "internal/cli/tools/resources.h"
#include "internal/support/console.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

bool isVersionWord(const std::string& word) {
  return word == "-v" || word == "version" || word == "--version";
}

const commandWord* findCommandWord(const std::string& word) {
  for (const commandWord& entry : commandWords()) {
    if (word == entry.word) return &entry;
  }
  return nullptr;
}

}  // namespace

const std::vector<commandWord>& commandWords() {
  // One line per command family of this build, as in {"credits", &credits}.
  // The order of the top-level vocabulary; one line per command family.
  // clang-format off
  static const std::vector<commandWord> table = {
      {"login", &login},
      {"whoami", &whoami},
      {"doctor", &doctor},
      {"recipes", &recipes},
      {"quickstart", &recipes},
      {"capabilities", &capabilities},
      {"invoke", &invoke},
      {"provision", &provision},
      {"resources", &resources},
      {"credits", &credits},
  };
  // clang-format on
  return table;
}

Status Run(const Words& words) {
  if (words.empty()) return printCommandHelp({}, false);
  if (words.front() == "help") {
    Words path(words.begin() + 1, words.end());
    bool json = hasFlag(path, "--json");
    return printCommandHelp(path, json);
  }
  // Help wins over every command word, so handlers never see "--help" or "-h".
  if (wantsHelp(words)) return printCommandHelp(words, hasFlag(words, "--json"));
  if (isVersionWord(words.front())) {
    printOut(std::string(cliVersion) + "\n");
    return okStatus();
  }
  if (const commandWord* entry = findCommandWord(words.front())) {
    return entry->handler(Words(words.begin() + 1, words.end()));
  }
  return Error("unknown command " + quote(words.front()));
}

}  // namespace orvanta::cli
