/*
 * Starts a child program with posix_spawn after finding it on the PATH of the child's own
 * environment. spawnChild resolves the path first, then has SpawnSettings record the file actions
 * and attributes: fds 0 to 2 become the plan's pipe ends or /dev/null, the directory changes if
 * asked, every descriptor from 3 up is closed, the signal mask and dispositions are reset and the
 * child leads a new process group. It then builds argv and envp as char* arrays into local string
 * copies and spawns. Setup and spawn failures both come back as "fork/exec <program>: <errno
 * text>".
 */
#include "internal/support/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string_view>

namespace orvanta::spawn_detail {
namespace {

// Only a regular file the process may execute counts; the S_ISREG check turns away directories,
// which also carry execute bits.
bool isExecutableFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

// The first "PATH=" entry wins. The view points into `env`, so `env` must outlive its use. With no
// PATH entry the empty view makes lookPath find nothing.
std::string_view searchPathOf(const std::vector<std::string>& env) {
  for (const std::string& entry : env) {
    if (entry.starts_with("PATH=")) return std::string_view(entry).substr(5);
  }
  return {};
}

// The program as found on the directories of `pathList` (a PATH value); a
// name with "/" is returned as given.
Result<std::string> lookPath(const std::string& program, std::string_view pathList) {
  if (program.empty()) return Error("exec: no command");
  if (program.find('/') != std::string::npos) return program;
  std::size_t start = 0;
  // `<=` lets the loop see the empty entry after a trailing colon. For "/usr/bin:/bin" it tries
  // "/usr/bin" (start becomes 9), then "/bin" (end = 13, start becomes 14) and stops.
  while (start <= pathList.size()) {
    std::size_t end = pathList.find(':', start);
    if (end == std::string_view::npos) end = pathList.size();
    std::string dir(pathList.substr(start, end - start));
    start = end + 1;
    // An empty or relative entry would run a file from the current directory.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + program;
    if (isExecutableFile(candidate)) return candidate;
  }
  return Error("exec: \"" + program + "\": executable file not found in $PATH");
}

}  // namespace

// The first letter is lower-cased so the text fits inside a longer message, e.g. "Permission
// denied" becomes "permission denied".
std::string errnoText(int code) {
  std::string text = std::strerror(code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Result<PipePair> makePipe() {
  int fds[2];
  // Both ends are close-on-exec so they do not reach unrelated children. The child gets its end
  // through dup2, whose new descriptor does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + errnoText(errno));
  return PipePair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// If F_GETFL fails, the descriptor is left unchanged without any report.
void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

namespace {

// Owns one posix_spawn file-action list and attribute set and destroys both. It must stay alive
// until posix_spawn returns, and it cannot be copied because the underlying objects cannot be.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // For stdin (childReads) the pipe's read end is dup'ed onto `target`, and for stdout and stderr
  // the write end is. With no pipe, /dev/null is opened in the matching direction. The result is 0
  // or an errno value.
  int stream(int target, const std::optional<PipePair>& pipe, bool childReads) {
    if (pipe) {
      int fd = childReads ? pipe->read.get() : pipe->write.get();
      return posix_spawn_file_actions_adddup2(&actions_, fd, target);
    }
    return posix_spawn_file_actions_addopen(&actions_, target, "/dev/null",
                                            childReads ? O_RDONLY : O_WRONLY, 0);
  }
  // The actions run in the child in the order they were added. closefrom(3) therefore comes after
  // the dup2s of stream(), and it closes the original pipe descriptors once they have been copied
  // to 0 to 2.
  int finish(const std::string& dir) {
    if (!dir.empty()) {
      if (int rc = posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str())) return rc;
    }
    // Whatever descriptors other code opened without close-on-exec stay ours.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // SIGKILL and SIGSTOP cannot have their dispositions changed, so they are left out of the set
    // that is reset to default.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // With an empty mask the child blocks no signal, whatever the mask of the spawning thread.
    posix_spawnattr_setsigmask(&attr_, &none);
    // Ignored signals (we ignore SIGPIPE) would otherwise stay ignored in the child.
    posix_spawnattr_setsigdefault(&attr_, &all);
    // Group 0 with POSIX_SPAWN_SETPGROUP makes the child's pid its group id, which kill(-pid)
    // relies on.
    posix_spawnattr_setpgroup(&attr_, 0);
    return posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

Result<pid_t> spawnChild(const SpawnRequest& spec, const SpawnPlan& plan) {
  ORV_ASSIGN_OR_RETURN(std::string path, lookPath(spec.program, searchPathOf(spec.env)));
  SpawnSettings settings;
  int rc = settings.stream(0, plan.in, true);
  if (rc == 0) rc = settings.stream(1, plan.out, false);
  if (rc == 0) rc = settings.stream(2, plan.err, false);
  if (rc == 0) rc = settings.finish(spec.dir);
  // The posix_spawn_* functions return an errno value instead of setting errno, so `rc` goes
  // straight to errnoText.
  if (rc != 0) return Error("fork/exec " + spec.program + ": " + errnoText(rc));

  // posix_spawn takes non-const char*, so argv points into these local copies. argv[0] is the
  // program as the caller named it, not the resolved path.
  std::vector<std::string> argvTexts;
  argvTexts.push_back(spec.program);
  argvTexts.insert(argvTexts.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : argvTexts) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The environment is copied for the same reason. These copies, like argvTexts, must live until
  // posix_spawn returns.
  std::vector<std::string> envTexts = spec.env;
  std::vector<char*> envp;
  for (auto& e : envTexts) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  rc = ::posix_spawn(&pid, path.c_str(), settings.actions(), settings.attr(), argv.data(),
                     envp.data());
  if (rc != 0) return Error("fork/exec " + spec.program + ": " + errnoText(rc));
  return pid;
}

}  // namespace orvanta::spawn_detail
