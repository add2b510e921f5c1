// Local files that agent commands carry to the platform: project bundles,
// skills, memory seeds and the single files of a deploy. Every read is of a
// regular file and bounded; a file sent as text must be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cli/agents/agents_output.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// The largest single file, and the most a directory bundle or skill may
// carry, in bytes and in files.
inline constexpr std::size_t maxUploadFileBytes = std::size_t{100} << 20;
inline constexpr std::size_t maxTreeBytes = std::size_t{256} << 20;
inline constexpr std::size_t maxTreeFiles = 20000;

// True for a text that is empty after trimming.
bool blankText(std::string_view text);

// The last element of a path: trailing "/" ignored, "." for the empty path.
std::string lastPathElement(std::string_view path);

// A regular file (links followed) read whole, at most maxUploadFileBytes.
Result<std::string> readUploadFile(const std::string& path);
// The same for a file whose content is sent as text: invalid UTF-8 is refused,
// since it would reach the platform altered.
Result<std::string> readTextFile(const std::string& path);

// A project directory as {name, filename, files} (every file by its
// "/"-separated relative path; ".git", "venv", ".venv", "__pycache__" and
// "node_modules" skipped at any depth), or any other file as {filename,
// content_base64}.
Result<JSON> readProjectBundle(const std::string& path);

// Memory items: each non-blank text trimmed, then each file's items (a JSON
// list of objects with a content, a JSON list of texts, or the whole text
// with its file name as metadata). Never missing, possibly empty.
Result<JSON> memorySeeds(const std::vector<std::string>& texts,
                         const std::vector<std::string>& files);

// A skill from a directory holding SKILL.md (".git", "node_modules" and
// "__pycache__" skipped) or from one file, which becomes its SKILL.md.
Result<cliAgentSoulSkill> readSoulSkill(std::string_view name, const std::string& path);

}  // namespace orvanta::cli
