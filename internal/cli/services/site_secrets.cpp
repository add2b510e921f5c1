/*
 * Creates, stores and finds the per-site signing secret. A new secret is an encoded block of
 * random bytes with a fixed prefix. ensureLocalSiteSigningSecret writes it into a one-key
 * env-style file unless such a file already exists. Reading scans a file for the key line, and
 * siteSigningSecretForPublish takes a flag value first, then a named file, then two conventional
 * files in order.
 */
#include "internal/cli/services/site_secrets.h"

#include "internal/dynamicservice/output_files.h"
#include "internal/dynamicservice/paths.h"
#include "internal/support/crypto.h"
#include "internal/support/files.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

constexpr const char* secretKindPrefix = "tarvel_site_";
constexpr std::size_t secretRandomBytes = 32;
// Env-style files are a few lines; anything past this is not one.
constexpr std::size_t maxSecretFileBytes = 1u << 20;

// Strips every leading and trailing quote character of either kind, matched or not, so "x and x'
// both give x.
std::string withoutQuotes(std::string_view value) {
  while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
  return std::string(value);
}

// The loop runs while start is at most the size, so a last line without a newline is still read.
// Blank lines, "#" comments and lines without "=" are skipped. The first line whose trimmed key
// matches wins, so KEY = "abc" gives abc.
std::optional<std::string> keyLineValue(std::string_view content) {
  std::size_t start = 0;
  while (start <= content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string line = trimSpace(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (trimSpace(std::string_view(line).substr(0, equals)) != siteSigningSecretKey) continue;
    return withoutQuotes(trimSpace(std::string_view(line).substr(equals + 1)));
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> newSiteSigningSecret() {
  ORV_ASSIGN_OR_RETURN(std::string bytes, randomBytes(secretRandomBytes));
  return secretKindPrefix + base64URLRaw(bytes);
}

Result<std::string> ensureLocalSiteSigningSecret(const std::string& siteDirectory, bool force) {
  const std::string path = dynamicservice::siteSecretFilePath(siteDirectory);
  Result<bool> exists = entryExists(path);
  // If the existence check itself fails, the file counts as absent and is written again.
  if (!force && exists && *exists) return path;
  ORV_ASSIGN_OR_RETURN(std::string secret, newSiteSigningSecret());
  const std::string content = "# Local Tarvel Site secret. Do not commit this file.\n" +
                              std::string(siteSigningSecretKey) + "=" + secret + "\n";
  // Written afresh with mode 0600 whatever mode an older file had.
  ORV_TRY(dynamicservice::writeSiteSecretFile(path, content));
  return path;
}

std::optional<std::string> readSiteSigningSecretFile(const std::string& path) {
  // Any read failure gives no value rather than an error.
  auto content = readRegularFile(path, maxSecretFileBytes);
  if (!content) return std::nullopt;
  return keyLineValue(*content);
}

Result<std::string> siteSigningSecretForPublish(Args words, const std::string& workingDirectory) {
  std::string secret = trimSpace(flagValue(words, "--signing-secret"));
  if (!secret.empty()) return secret;
  const std::string file = trimSpace(flagValue(words, "--signing-secret-file"));
  if (!file.empty()) {
    // A file without a key line is used whole, trimmed. Only on this path does a read failure
    // become an error.
    if (std::optional<std::string> value = readSiteSigningSecretFile(file)) return *value;
    ORV_ASSIGN_OR_RETURN(std::string content, readRegularFile(file, maxSecretFileBytes));
    return trimSpace(content);
  }
  // Without the flags, the first conventional file that has a key line wins. An empty result
  // leaves signing_secret out of the publish body.
  for (const char* name : {".kelbrin/site.env", ".env.kelbrin"}) {
    const std::string path = dynamicservice::joinPath(workingDirectory, name);
    if (std::optional<std::string> value = readSiteSigningSecretFile(path)) return *value;
  }
  return std::string();
}

}  // namespace orvanta::cli
