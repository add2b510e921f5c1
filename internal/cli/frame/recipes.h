// Built-in, ready-to-copy command sequences for common goals.
#pragma once

#include <string>
#include <vector>

#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

struct recipeStep {
  std::string Title;    // title
  std::string Command;  // command
  std::string Notes;    // notes, left out when empty
};

struct recipe {
  std::string ID;                 // id
  std::string Title;              // title
  std::string Description;        // description
  std::vector<recipeStep> Steps;  // steps
};

void writeJson(JsonWriter& w, const recipeStep& step);
void writeJson(JsonWriter& w, const recipe& r);

// Reached by the words "recipes" and "quickstart".
Status recipes(const Words& words);
std::vector<recipe> defaultRecipes();
// The text form, without a trailing newline.
std::string formatRecipes(const std::vector<recipe>& list);

}  // namespace orvanta::cli
