/*
 * Prepares an extracted Next.js project for the OpenNext Cloudflare build. A scan refuses source
 * files that declare the Edge runtime. Default Next.js, OpenNext and Wrangler files are written
 * only where the project has none. The installed OpenNext helper is rewritten so that its config
 * copy first removes the target and then sets mode 0644. Each function works only on the build
 * directory it is given and reports through a Status, and generated files are written atomically
 * with mode 0600.
 */
#include "internal/appdeploy/opennext_prepare.h"

#include <re2/re2.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "internal/support/files.h"
#include "internal/support/paths.h"
#include "internal/support/text.h"
#include "internal/support/walk.h"

namespace orvanta::appdeploy {
namespace {

// Files over 2 MiB by the walk's stat are passed over unread; the same number is the read limit,
// in case a file grew after the walk measured it.
constexpr std::int64_t maxScannedFileBytes = 2097152;
// The scan stops at this many matches, so the error names at most five files.
constexpr std::size_t maxEdgeFindings = 5;
constexpr std::size_t maxConfigFileBytes = 1 << 20;
// Read limit for the OpenNext helper; a larger helper makes the patch fail with the read error.
constexpr std::size_t maxHelperFileBytes = 16 << 20;
constexpr mode_t generatedFileMode = 0600;

// Compared with the whole text after the last dot, case-sensitively: "page.TS" is skipped, while
// "z.d.ts" counts as ".ts".
constexpr std::string_view scannedEndings[] = {".js",  ".ts",  ".mjs", ".cjs",
                                               ".mts", ".cts", ".jsx", ".tsx"};
// Matched by name at any depth, so "src/nested/node_modules" is skipped too.
constexpr std::string_view unscannedDirectories[] = {".git",  "dist",       ".next",
                                                     "build", ".open-next", "node_modules"};

constexpr std::string_view defaultNextConfig =
    "const nextConfig = {\n"
    "  experimental: {\n"
    "    cpus: 1,\n"
    "  },\n"
    "};\n"
    "\n"
    "export default nextConfig;\n";

constexpr std::string_view defaultOpenNextConfig =
    "import { defineCloudflareConfig } from \"@opennextjs/cloudflare\";\n"
    "\n"
    "export default defineCloudflareConfig();\n";

constexpr std::string_view helperRelativePath = "node_modules/@opennextjs/aws/dist/build/helper.js";
// This text is part of the replacement, so finding it in the helper shows an earlier patch and
// makes a second run a no-op.
constexpr std::string_view patchMarker = "kelbrin chmod open-next config";
// Must appear in the helper byte for byte; if it does not, the patch does nothing.
constexpr std::string_view configCopyStatement =
    "fs.copyFileSync(path.join(inputDir, isEdge ? \"open-next.config.edge.mjs\" : "
    "\"open-next.config.mjs\"), path.join(outputDir, \"open-next.config.mjs\"));";
constexpr std::string_view configCopyReplacement =
    "// kelbrin chmod open-next config: OpenNext may copy over a write-only placeholder in Linux "
    "containers.\n"
    "    const kelbrinOpenNextConfigDest = path.join(outputDir, \"open-next.config.mjs\");\n"
    "    try { fs.rmSync(kelbrinOpenNextConfigDest, { force: true }); } catch {}\n"
    "    fs.copyFileSync(path.join(inputDir, isEdge ? \"open-next.config.edge.mjs\" : "
    "\"open-next.config.mjs\"), kelbrinOpenNextConfigDest);\n"
    "    try { fs.chmodSync(kelbrinOpenNextConfigDest, 0o644); } catch {}";

// Matches an exported runtime constant or any "runtime:" key set to edge or experimental-edge,
// with each quote being ' or " independently. The second form has no word boundary, so "myruntime:
// 'edge'" matches as well. The pattern is compiled once, on first use.
const RE2& nextEdgeRuntimePattern() {
  static const RE2 pattern(
      "(?m)(export\\s+const\\s+runtime\\s*=\\s*[\"'](?:edge|experimental-edge)[\"']|"
      "runtime\\s*:\\s*[\"'](?:edge|experimental-edge)[\"'])");
  return pattern;
}

// Takes the text from the last dot: "page.js.txt" gives ".txt", and a name without a dot gives
// empty, which no list entry equals.
std::string_view extensionOf(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

template <std::size_t N>
bool isOneOf(std::string_view text, const std::string_view (&list)[N]) {
  for (std::string_view item : list) {
    if (item == text) return true;
  }
  return false;
}

// The first of `names` in `dir` that exists, or empty.
Result<std::string> firstExisting(const std::string& dir,
                                  std::initializer_list<const char*> names) {
  // Names are checked in the given order, so the earliest existing one is returned; a failing
  // existence check aborts the search.
  for (const char* name : names) {
    ORV_ASSIGN_OR_RETURN(bool found, entryExists(dir + "/" + name));
    if (found) return std::string(name);
  }
  return std::string();
}

// Only ASCII letters, digits, '-', '_' and '.'; every byte of a multi-byte UTF-8 character fails
// these tests and is dropped.
bool keptNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// The name is inserted without escaping; the caller passes it through wranglerWorkerName, which
// leaves no quote or backslash in it.
std::string wranglerToml(const std::string& workerName) {
  return "name = \"" + workerName +
         "\"\n"
         "main = \".open-next/worker.js\"\n"
         "compatibility_date = \"2024-09-23\"\n"
         "compatibility_flags = [\"nodejs_compat\"]\n"
         "\n"
         "[assets]\n"
         "directory = \".open-next/assets\"\n"
         "binding = \"ASSETS\"\n";
}

}  // namespace

Status validateOpenNextRuntimeCompatibility(const std::string& buildDir) {
  std::vector<std::string> findings;
  ORV_TRY(walkTree(buildDir, [&](const WalkEntry& entry) -> Result<WalkStep> {
    if (entry.isDirectory()) {
      // The walk root, reported as ".", is never skipped, even when its own name is in the list.
      bool skipped = entry.relativePath != "." && isOneOf(entry.name, unscannedDirectories);
      return skipped ? WalkStep::skipDirectory : WalkStep::proceed;
    }
    // Only regular files: a link is not followed and a FIFO never read.
    if (!entry.isRegular() || !isOneOf(extensionOf(entry.name), scannedEndings)) {
      return WalkStep::proceed;
    }
    // Uses the size the walk already saw, so an oversized file is never opened.
    if (entry.info.st_size > maxScannedFileBytes) return WalkStep::proceed;
    // linkRule::refuse keeps the read from following a link swapped in after the walk.
    ORV_ASSIGN_OR_RETURN(std::string text, readRegularFile(std::string(entry.path),
                                                           maxScannedFileBytes, linkRule::refuse));
    // PartialMatch finds a declaration anywhere in the file, including inside comments.
    if (!RE2::PartialMatch(text, nextEdgeRuntimePattern())) return WalkStep::proceed;
    findings.emplace_back(entry.relativePath);
    // With five findings the walk stops, so later files are never read.
    return findings.size() >= maxEdgeFindings ? WalkStep::stop : WalkStep::proceed;
  }));
  if (findings.empty()) return okStatus();
  return Error(
      "Next.js Edge runtime is not supported by Kelbrin's OpenNext Cloudflare deployment; remove "
      "export const runtime=\"edge\" or set runtime=\"nodejs\". Found edge runtime declarations "
      "in: " +
      joinTexts(findings, ", "));
}

Status ensureNextConfig(const std::string& buildDir) {
  ORV_ASSIGN_OR_RETURN(
      std::string existing,
      firstExisting(buildDir, {"next.config.js", "next.config.mjs", "next.config.ts"}));
  // Only these three names count: a project with just next.config.cjs still gets next.config.mjs.
  if (!existing.empty()) return okStatus();
  return writeFileAtomic(buildDir + "/next.config.mjs", defaultNextConfig, generatedFileMode);
}

Status ensureOpenNextWranglerConfig(const std::string& buildDir, std::string_view workerName) {
  std::string tsPath = buildDir + "/open-next.config.ts";
  std::string configText(defaultOpenNextConfig);
  ORV_ASSIGN_OR_RETURN(bool haveTs, entryExists(tsPath));
  if (!haveTs) {
    ORV_TRY(writeFileAtomic(tsPath, configText, generatedFileMode));
  } else if (auto text = readRegularFile(tsPath, maxConfigFileBytes, linkRule::refuse)) {
    configText = std::move(*text);
  }
  std::string mjsPath = buildDir + "/open-next.config.mjs";
  ORV_ASSIGN_OR_RETURN(bool haveMjs, entryExists(mjsPath));
  // An existing .mjs is never overwritten, even when it differs from the .ts.
  if (!haveMjs) ORV_TRY(writeFileAtomic(mjsPath, configText, generatedFileMode));

  ORV_ASSIGN_OR_RETURN(
      std::string wrangler,
      firstExisting(buildDir, {"wrangler.toml", "wrangler.jsonc", "wrangler.json"}));
  if (!wrangler.empty()) return okStatus();
  // For example, "My Shop" becomes the worker name "my-shop".
  return writeFileAtomic(buildDir + "/wrangler.toml", wranglerToml(wranglerWorkerName(workerName)),
                         generatedFileMode);
}

std::string wranglerWorkerName(std::string_view name) {
  std::string kept;
  for (char c : name) {
    // A space becomes '-' before lowering; every other byte is lowered on its own.
    char lowered = c == ' ' ? '-' : toLowerAscii(std::string_view(&c, 1))[0];
    if (keptNameCharacter(lowered)) kept += lowered;
  }
  // For example, "héllo wörld" gives "hllo-wrld", and "/€!" keeps nothing, so it gives the
  // fallback name.
  return kept.empty() ? "kelbrin-app" : kept;
}

Status patchOpenNextConfigPermissions(const std::string& buildDir, const BuildLog& log) {
  std::string helper = buildDir + "/" + std::string(helperRelativePath);
  ORV_ASSIGN_OR_RETURN(bool present, entryExists(helper));
  // No helper means this OpenNext package is not installed, so there is nothing to patch.
  if (!present) return okStatus();
  // With pnpm the package is a link; only a file inside the build copy is ours to replace.
  auto resolved = realPath(helper);
  // The link itself exists, because entryExists found it, but its target is gone.
  if (!resolved && errno == ENOENT) return okStatus();  // a dangling link
  if (!resolved) return resolved.error();
  // Both sides are resolved so that the containment test compares real locations.
  ORV_ASSIGN_OR_RETURN(std::string root, realPath(buildDir));
  if (!isInside(*resolved, root)) {
    if (log) {
      log("warning", "OpenNext config permissions patch skipped: " + *resolved +
                         " lies outside the build directory");
    }
    return okStatus();
  }
  ORV_ASSIGN_OR_RETURN(std::string text,
                       readRegularFile(*resolved, maxHelperFileBytes, linkRule::refuse));
  // An already patched helper is left as it is, so repeated calls change nothing.
  if (text.find(patchMarker) != std::string::npos) return okStatus();
  std::size_t at = text.find(configCopyStatement);
  // Only the first occurrence is replaced; later copies of the statement stay as they are.
  if (at == std::string::npos) return okStatus();
  struct stat info {};
  // The mode is read before rewriting so the new file keeps it, for example 0755.
  if (::stat(resolved->c_str(), &info) != 0) return systemError("stat", *resolved, errno);
  text.replace(at, configCopyStatement.size(), configCopyReplacement);
  // A new file renamed over the old one: a hard link shared with a package
  // store (and so with other projects) keeps the original text.
  ORV_TRY(writeFileAtomic(*resolved, text, info.st_mode & 07777));
  if (log) log("system", "patched OpenNext config permissions for Linux build output");
  return okStatus();
}

}  // namespace orvanta::appdeploy
