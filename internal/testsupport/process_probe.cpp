/*
 * Looks at other processes through /proc and polls conditions with a fixed 10 ms sleep.
 */
#include "internal/testsupport/process_probe.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace orvanta::testing {

bool processEnded(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  // No readable first line means the process and its /proc entry are gone.
  if (!std::getline(stat, line)) return true;
  // The state follows the command name, which may itself hold ')'.
  auto close = line.rfind(')');
  // The state letter sits two characters past the last ')', after a space.
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace orvanta::testing
