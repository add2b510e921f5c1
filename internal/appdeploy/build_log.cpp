/*
 * Wraps a build log so each message has secret environment values replaced and is then counted
 * against a byte budget. limitedRedactedBuildLog gathers the values once through
 * sensitiveEnvValues and looksSensitiveEnvKey. It puts them in a LimitedLog owned by a shared
 * pointer that the returned callback captures, so copies of the callback share one budget and one
 * lock.
 */
#include "internal/appdeploy/build_log.h"

#include <memory>
#include <mutex>

#include "internal/support/text.h"

namespace orvanta::appdeploy {
namespace {

constexpr std::string_view sensitiveWords[] = {"TOKEN",   "SECRET",     "PASSWORD", "PRIVATE",
                                               "API_KEY", "ACCESS_KEY", "SESSION",  "AUTH"};
// Shorter values are not collected, so a 7-byte value such as 1234567 stays visible.
constexpr std::size_t minimumSecretBytes = 8;
constexpr std::string_view redactedText = "[redacted]";

// Builds a new string from the spans between matches and the replacements, resuming the search
// after each match; if nothing matched, from stays 0 and text is left as it is.
void replaceAll(std::string& text, std::string_view value) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(value); at != std::string::npos; at = text.find(value, from)) {
    out.append(text, from, at - from);
    out += redactedText;
    from = at + value.size();
  }
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

class LimitedLog {
 public:
  LimitedLog(BuildLog inner, std::int64_t maxBytes, std::vector<std::string> secrets)
      : inner_(std::move(inner)),
        maxBytes_(maxBytes < 1 ? fallbackMaxBuildLogBytes : maxBytes),
        secrets_(std::move(secrets)) {}

  void write(std::string_view stream, std::string_view message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Redacting first means the budget counts redacted bytes: with 14 left, "curl [redacted]" (15
    // bytes) is passed on as "curl [redacted".
    std::string text = redactSecretValues(message, secrets_);
    if (truncated_) return;
    std::int64_t remaining = maxBytes_ - emitted_;
    // Reached when earlier lines filled the budget exactly: after "aaaaaaaaaa" in a budget of 10,
    // the next call sends only the notice.
    if (remaining < 1) {
      truncate();
      return;
    }
    auto size = static_cast<std::int64_t>(text.size());
    if (size > remaining) {
      inner_(stream, std::string_view(text).substr(0, static_cast<std::size_t>(remaining)));
      emitted_ = maxBytes_;
      truncate();
      return;
    }
    emitted_ += size;
    inner_(stream, text);
  }

 private:
  // The flag is set before the notice goes out, so the notice is sent once, and it is not added to
  // emitted_.
  void truncate() {
    truncated_ = true;
    inner_("system", buildLogTruncatedNotice);
  }

  std::mutex mutex_;
  BuildLog inner_;
  const std::int64_t maxBytes_;
  const std::vector<std::string> secrets_;
  std::int64_t emitted_ = 0;
  bool truncated_ = false;
};

}  // namespace

bool looksSensitiveEnvKey(std::string_view name) {
  std::string upper = toUpperAscii(trimSpaceView(name));
  for (std::string_view word : sensitiveWords) {
    if (upper.find(word) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> sensitiveEnvValues(const std::vector<std::string>& env) {
  std::vector<std::string> values;
  for (const std::string& entry : env) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string_view value = std::string_view(entry).substr(eq + 1);
    if (value.size() < minimumSecretBytes) continue;
    if (!looksSensitiveEnvKey(std::string_view(entry).substr(0, eq))) continue;
    values.emplace_back(value);
  }
  return values;
}

std::string redactSecretValues(std::string_view message, const std::vector<std::string>& values) {
  std::string text(message);
  if (text.empty()) return text;
  for (const std::string& value : values) replaceAll(text, value);
  return text;
}

BuildLog limitedRedactedBuildLog(BuildLog inner, std::int64_t maxBytes,
                                 const std::vector<std::string>& env) {
  if (!inner) return BuildLog();
  auto log = std::make_shared<LimitedLog>(std::move(inner), maxBytes, sensitiveEnvValues(env));
  return [log](std::string_view stream, std::string_view message) { log->write(stream, message); };
}

}  // namespace orvanta::appdeploy
