// The environment of one command, read once from the process when it starts
// (tests build their own), so nothing below the entry point calls getenv.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::map<std::string, std::string, std::less<>> variables)
      : variables_(std::move(variables)) {}

  // Every variable of this process (the first entry wins when a name repeats).
  static Environment fromProcess();

  // The value, or the empty text when unset.
  std::string get(std::string_view name) const;
  // The value, or nothing when unset (set-but-empty is "").
  std::optional<std::string> lookup(std::string_view name) const;

  void set(std::string name, std::string value) { variables_[std::move(name)] = std::move(value); }
  void unset(std::string_view name);

  // "NAME=value" entries in name order, as a child process receives them.
  std::vector<std::string> entries() const;
  const std::map<std::string, std::string, std::less<>>& variables() const { return variables_; }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace orvanta
