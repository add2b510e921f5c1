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
  // The variables in name order.
  explicit Environment(std::map<std::string, std::string, std::less<>> variables);

  // Every variable of this process (the first entry wins when a name repeats).
  static Environment fromProcess();

  // The value, or the empty text when unset.
  std::string get(std::string_view name) const;
  // The value, or nothing when unset (set-but-empty is "").
  std::optional<std::string> lookup(std::string_view name) const;

  // A new name goes last; a name already set keeps its place.
  void set(std::string name, std::string value);
  void unset(std::string_view name);

  // "NAME=value" entries in the order of the variables (this process's order
  // for fromProcess), as a child process receives them.
  std::vector<std::string> entries() const;
  const std::map<std::string, std::string, std::less<>>& variables() const { return variables_; }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
  std::vector<std::string> order_;  // the names of variables_, in order
};

// The platform's and Supabase's credentials: no child program that runs
// someone else's code (a local build's installers and builders, a worker's
// commands) is given them.
inline constexpr std::string_view childWithheldCredentials[] = {"TARVEL_API_KEY", "API_KEY",
                                                                "SUPABASE_ACCESS_TOKEN"};
bool isChildWithheldCredential(std::string_view name);

}  // namespace orvanta
