// The configuration file holding the login: $XDG_CONFIG_HOME/tarvel/config.json.
#include "internal/cli/frame/client.h"
#include "internal/support/files.h"
#include "internal/support/rfc3339_time.h"
#include "internal/support/text.h"

namespace orvanta::cli {
namespace {

constexpr std::size_t maxConfigBytes = 1 << 20;

}  // namespace

void writeJSON(JSONWriter& w, const cliConfig& config) {
  w.beginObject();
  w.member("api_key", config.APIKey);
  w.member("api_base_url", config.APIBaseURL);
  w.member("platform_url", config.PlatformURL);
  w.member("logged_in_at", formatRFC3339UTC(config.LoggedInAt));
  w.endObject();
}

bool readJSON(const JSON& value, cliConfig& config) {
  // logged_in_at: a member that is present must hold a valid RFC 3339 text;
  // null or absent leaves the zero time.
  RFC3339Time loggedIn;
  ObjectReader reader(value);
  reader.text("api_key", config.APIKey)
      .text("api_base_url", config.APIBaseURL)
      .text("platform_url", config.PlatformURL)
      .record("logged_in_at", loggedIn);
  config.LoggedInAt = loggedIn.moment;
  return reader.ok();
}

Result<std::string> configPath(const Environment& env) {
  std::string base = env.get("XDG_CONFIG_HOME");
  // A relative $XDG_CONFIG_HOME is invalid and counts as unset.
  if (trimSpace(base).empty() || base.front() != '/') {
    std::string home = env.get("HOME");
    if (home.empty()) return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
    base = trimTrailing(home, '/') + "/.config";
  }
  base = trimTrailing(base, '/');
  return base + "/tarvel/config.json";
}

Result<cliConfig> loadCLIConfig(const Environment& env) {
  auto path = configPath(env);
  if (!path) return path.error();
  // Only a regular file of sane size: a FIFO or a link to a device put in
  // its place must not hang or swell every command that looks for a key.
  auto text = readRegularFile(*path, maxConfigBytes);
  if (!text) return text.error();
  auto parsed = parseJSON(*text);
  if (!parsed) return Error::wrap("read " + *path, parsed.error());
  cliConfig config;
  if (!readJSON(*parsed, config)) return Error("read " + *path + ": not a valid configuration");
  return config;
}

Status saveCLIConfig(const Environment& env, const cliConfig& config) {
  auto path = configPath(env);
  if (!path) return path.error();
  auto encoded = encodeJSON(config, JSONWriter::Style::indented);
  if (!encoded) return encoded.error();
  // A configuration file kept elsewhere behind a link is updated there; a
  // stale link must not stand in the way of a login, so one that leads to no
  // file of this user is replaced.
  return writeUserFile(*path, *encoded, {0600, 0700, linkWrite::throughOrReplace});
}

}  // namespace orvanta::cli
