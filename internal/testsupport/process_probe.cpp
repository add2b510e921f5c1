#include "internal/testsupport/process_probe.h"

#include <fstream>

namespace orvanta::testing {

bool processEnded(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state follows the command name, which may itself hold ')'.
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

}  // namespace orvanta::testing
