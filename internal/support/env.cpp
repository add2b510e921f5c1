/*
 * Environment keeps variables in a sorted map for lookup and a separate list of their names that
 * fixes the order entries() hands to a child process. Every constructor and mutator keeps the
 * map's keys and the list's names the same set.
 */
#include "internal/support/env.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace orvanta {

// The map's ascending name order becomes the entry order.
Environment::Environment(std::map<std::string, std::string, std::less<>> variables)
    : variables_(std::move(variables)) {
  order_.reserve(variables_.size());
  for (const auto& entry : variables_) order_.push_back(entry.first);
}

Environment Environment::fromProcess() {
  Environment env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr) continue;
    std::string name(*entry, static_cast<std::size_t>(equals - *entry));
    // emplace leaves an existing name alone, so the first of repeated entries wins and the name
    // joins the order only once.
    if (env.variables_.emplace(name, std::string(equals + 1)).second) {
      env.order_.push_back(std::move(name));
    }
  }
  return env;
}

void Environment::set(std::string name, std::string value) {
  // name is passed as an lvalue and copied into the map, so it can still be moved into order_
  // afterwards; an existing name keeps its place.
  auto [at, added] = variables_.insert_or_assign(name, std::move(value));
  if (added) order_.push_back(std::move(name));
}

std::string Environment::get(std::string_view name) const {
  auto found = variables_.find(name);
  return found == variables_.end() ? std::string() : found->second;
}

std::optional<std::string> Environment::lookup(std::string_view name) const {
  auto found = variables_.find(name);
  if (found == variables_.end()) return std::nullopt;
  return found->second;
}

void Environment::unset(std::string_view name) {
  auto found = variables_.find(name);
  if (found == variables_.end()) return;
  variables_.erase(found);
  // A name found in the map is always in order_, so this find never reaches the end.
  order_.erase(std::find(order_.begin(), order_.end(), name));
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  out.reserve(variables_.size());
  for (const std::string& name : order_) out.push_back(name + "=" + variables_.find(name)->second);
  return out;
}

bool isChildWithheldCredential(std::string_view name) {
  return std::find(std::begin(childWithheldCredentials), std::end(childWithheldCredentials),
                   name) != std::end(childWithheldCredentials);
}

}  // namespace orvanta
