// Built-in, ready-to-copy command sequences for common goals.
#pragma once

#include <string>
#include <vector>

#include "internal/cli/frame/commandspec.h"
#include "internal/cli/frame/context.h"
#include "internal/support/error.h"
#include "internal/support/json_record.h"

namespace orvanta::cli {

struct recipeStep {
  std::string Title;
  std::string Command;
  std::string Notes;

  static constexpr auto jsonFields() {
    return std::tuple{field("title", &recipeStep::Title), field("command", &recipeStep::Command),
                      omitEmpty("notes", &recipeStep::Notes)};
  }
};

struct recipe {
  std::string ID;
  std::string Title;
  std::string Description;
  std::vector<recipeStep> Steps;

  static constexpr auto jsonFields() {
    return std::tuple{field("id", &recipe::ID), field("title", &recipe::Title),
                      field("description", &recipe::Description), field("steps", &recipe::Steps)};
  }
};

// Reached by the words "recipes" and "quickstart".
Status recipes(Context& ctx, Args args);
commandSpec recipesCommandSpec();
commandSpec quickstartCommandSpec();
std::vector<recipe> defaultRecipes();
// The text form, without a trailing newline.
std::string formatRecipes(const std::vector<recipe>& list);

}  // namespace orvanta::cli
