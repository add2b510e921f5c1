// The repairs of the app doctor. The project may come from anyone (agents
// run the doctor on projects they were handed), so nothing is written
// through a symbolic link: every directory on the way to a written file is
// checked to be a real directory inside the project, the manifest is
// replaced atomically and keeps its mode, and the helper is only ever
// created, never written over an existing entry.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "internal/cli/apps/app_doctor.h"
#include "internal/cli/apps/deploy.h"
#include "internal/cli/apps/project_manifest.h"
#include "internal/cli/frame/output.h"
#include "internal/support/files.h"

namespace orvanta::cli {
namespace {

constexpr mode_t newFileMode = 0600;
constexpr mode_t newDirectoryMode = 0700;

// The mode the rewritten manifest keeps: the file's own, or 0600 for a new one.
Result<mode_t> manifestFileMode(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return newFileMode;
    return systemError("lstat", path, errno);
  }
  if (S_ISLNK(info.st_mode)) return linkRefused(path);
  if (!S_ISREG(info.st_mode)) return Error("write " + path + ": not a regular file");
  return static_cast<mode_t>(info.st_mode & 07777);
}

// The member `key` of `object`, made an object when it is absent or is not one.
JSON& objectMember(JSON& object, const char* key) {
  JSON& member = object[key];
  if (!member.is_object()) member = JSON::object();
  return member;
}

void setWhenBlank(JSON& object, const char* key, const char* value) {
  if (deployManifestString(&object, key).empty()) object[key] = value;
}

void fillAuth(JSON& auth) {
  auth["provider"] = "orvanta";
  if (!auth.contains("methods")) auth["methods"] = JSON::array({"orvanta_oauth"});
  if (!auth.contains("scopes")) {
    auth["scopes"] = JSON::array({"openid", "profile", "email", "wallet.read", "wallet.spend"});
  }
  auth["mode"] = "lazy";
  auth["required"] = false;
}

Result<std::string> manifestText(const JSON& manifest) {
  JSONWriter w(JSONWriter::Style::indented);
  w.value(manifest);
  ORV_ASSIGN_OR_RETURN(std::string text, w.finish());
  return text + "\n";
}

}  // namespace

JSON fillAppDoctorManifest(const JSON* manifest, const std::string& absoluteDir,
                           const std::string& packageName) {
  JSON filled = manifest != nullptr && manifest->is_object() ? copyJSON(*manifest) : JSON::object();
  if (!filled["app"].is_object()) {
    filled["app"] =
        JSON{{"name", firstNonEmpty({packageName, deployDefaultName(absoluteDir), "kelbrin-app"})}};
  }
  setWhenBlank(filled, "framework", "nextjs");
  setWhenBlank(filled, "target", "cloudflare");
  JSON& stack = objectMember(filled, "stack");
  setWhenBlank(objectMember(stack, "database"), "engine", "sqlite");
  fillAuth(objectMember(stack, "auth"));
  objectMember(stack, "runtime_api")["enabled"] = true;
  return filled;
}

Result<appDoctorManifestFix> ensureAppDoctorManifest(const std::string& absoluteDir,
                                                     const JSON* manifest,
                                                     const std::string& relativeName,
                                                     const std::string& packageName) {
  appDoctorManifestFix fix{fillAppDoctorManifest(manifest, absoluteDir, packageName), ""};
  const std::string relative = relativeName.empty() ? "kelbrin.json" : relativeName;
  const std::string path = absoluteDir + "/" + relative;
  // Nothing to add (a manifest that disables its database, say, and has
  // every other default): the file is left as it is.
  if (manifest != nullptr && fix.Manifest == *manifest) {
    fix.Path = path;
    return fix;
  }
  ORV_TRY(checkDirectoriesBelow(absoluteDir, std::filesystem::path(relative).parent_path().string(),
                                0));
  ORV_ASSIGN_OR_RETURN(mode_t mode, manifestFileMode(path));
  ORV_ASSIGN_OR_RETURN(std::string text, manifestText(fix.Manifest));
  // The project may come from anyone: a link at the manifest is refused.
  ORV_TRY(writeUserFile(path, text, {mode, 0, linkWrite::refuse}));
  fix.Path = path;
  return fix;
}

std::string appDoctorHelperPath(const std::string& absoluteDir) {
  auto hasSrc = entryExists(absoluteDir + "/src");
  if (hasSrc && *hasSrc) return absoluteDir + "/src/lib/kelbrin.ts";
  return absoluteDir + "/lib/kelbrin.ts";
}

Status writeAppDoctorHelper(const std::string& absoluteDir, const std::string& path) {
  std::filesystem::path relative = std::filesystem::path(path).lexically_relative(absoluteDir);
  if (relative.empty() || *relative.begin() == "..") {
    return Error("helper path " + path + " is outside " + absoluteDir);
  }
  ORV_TRY(checkDirectoriesBelow(absoluteDir, relative.parent_path().string(), newDirectoryMode));
  return writeNewFile(path, appDoctorHelperSource(), newFileMode);
}

std::string relPath(const std::string& base, const std::string& path) {
  std::filesystem::path relative = std::filesystem::path(path).lexically_relative(base);
  if (relative.empty()) return path;
  return relative.generic_string();
}

}  // namespace orvanta::cli
