// The app doctor's scan of the project's own .env files for platform
// secrets. A file is read line by line through a buffer of one line at
// most, so a file of any size is scanned whole with bounded memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "internal/cli/apps/app_doctor.h"
#include "internal/support/unique_fd.h"
#include "internal/support/walk.h"

namespace orvanta::cli {
namespace {

constexpr std::array<std::string_view, 3> secretNames{
    "KELBRIN_PROJECT_SERVER_KEY", "KELBRIN_APP_API_KEY", "ORVANTA_MERCHANT_API_KEY"};

constexpr std::size_t longestSecretName() {
  std::size_t longest = 0;
  for (std::string_view name : secretNames) longest = std::max(longest, name.size());
  return longest;
}

// Lines longer than this are scanned in pieces.
constexpr std::size_t envLineMaxBytes = 64 * 1024;

bool isEnvFileName(std::string_view name) { return name == ".env" || name.starts_with(".env."); }

// A regular file, or a link to one: a FIFO or a device (even behind a link)
// is never opened, since opening one can block or act on the device.
bool leadsToRegularFile(const WalkEntry& entry) {
  if (entry.isRegular()) return true;
  if (!entry.isLink()) return false;
  struct stat target {};
  return ::stat(std::string(entry.path).c_str(), &target) == 0 && S_ISREG(target.st_mode);
}

// Which secret names the pieces seen so far hold.
class SecretTally {
 public:
  void scan(std::string_view piece) {
    for (std::size_t i = 0; i < secretNames.size(); ++i) {
      if (!found_[i] && piece.find(secretNames[i]) != std::string_view::npos) found_[i] = true;
    }
  }
  // Nothing later can change the answer once the first name is found.
  bool settled() const { return found_[0]; }
  std::optional<std::string_view> first() const {
    for (std::size_t i = 0; i < secretNames.size(); ++i) {
      if (found_[i]) return secretNames[i];
    }
    return std::nullopt;
  }

 private:
  std::array<bool, secretNames.size()> found_{};
};

// Scans the complete lines at the front of buffer[0, used) and moves what
// is left (the start of the next line) to the front; a buffer full of one
// line is scanned as a piece, and only the piece's last `overlap` bytes are
// kept, so a name across the boundary is still seen whole in the next one.
std::size_t scanLines(std::vector<char>& buffer, std::size_t used, std::size_t overlap,
                      SecretTally& tally) {
  std::string_view data(buffer.data(), used);
  std::size_t start = 0;
  for (std::size_t end = data.find('\n'); end != std::string_view::npos;
       end = data.find('\n', start)) {
    tally.scan(data.substr(start, end - start));
    start = end + 1;
  }
  if (start == 0 && used == buffer.size()) {
    tally.scan(data);
    start = used - overlap;
  }
  std::memmove(buffer.data(), buffer.data() + start, used - start);
  return used - start;
}

void addSecretFinding(appDoctorReport& report, const std::string& file, std::string_view secret) {
  report.Findings.push_back(
      {"env.secret." + file, "error",
       file + " contains " + std::string(secret) +
           ", which should be injected by Orvanta deployment secrets instead of committed or "
           "copied locally.",
       "Remove Orvanta server/runtime/payment secrets from " + file +
           " and deploy with orvanta deploy --full-stack."});
}

// The first secret name of an .env entry; nothing for an unreadable file.
std::optional<std::string_view> envFileSecret(const WalkEntry& entry) {
  if (!leadsToRegularFile(entry)) return std::nullopt;
  // Links are followed (a .env kept elsewhere is still the project's);
  // O_NONBLOCK keeps a FIFO swapped in since the check from hanging the
  // open, and fstat refuses it (or a device) before any read.
  UniqueFd fd(::open(std::string(entry.path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto secret = firstEnvSecret(fd.get(), static_cast<std::uint64_t>(info.st_size), envLineMaxBytes);
  if (!secret) return std::nullopt;
  return *secret;
}

}  // namespace

Result<std::optional<std::string_view>> firstEnvSecret(int fd, std::uint64_t length,
                                                       std::size_t maxLineBytes) {
  const std::size_t overlap = longestSecretName() - 1;
  std::vector<char> buffer(std::max(maxLineBytes, longestSecretName()));
  std::size_t used = 0;
  SecretTally tally;
  while (length > 0 && !tally.settled()) {
    const std::size_t room =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - used, length));
    ssize_t got = ::read(fd, buffer.data() + used, room);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error(std::string("read: ") + std::strerror(errno));
    if (got == 0) break;  // the file shrank while read
    used += static_cast<std::size_t>(got);
    length -= static_cast<std::uint64_t>(got);
    used = scanLines(buffer, used, overlap, tally);
  }
  tally.scan(std::string_view(buffer.data(), used));  // a last line without a line feed
  return tally.first();
}

void checkEnvSecretFiles(const std::string& absoluteDir, appDoctorReport& report) {
  // Only the directory's own entries; a listing that fails adds nothing.
  (void)walkTree(absoluteDir, [&](const WalkEntry& entry) -> Result<WalkStep> {
    if (entry.relativePath == ".") return WalkStep::proceed;
    if (entry.isDirectory()) return WalkStep::skipDirectory;
    if (!isEnvFileName(entry.name)) return WalkStep::proceed;
    if (auto secret = envFileSecret(entry))
      addSecretFinding(report, std::string(entry.name), *secret);
    return WalkStep::proceed;
  });
}

}  // namespace orvanta::cli
