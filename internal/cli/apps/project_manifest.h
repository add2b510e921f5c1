// The project manifest of a web-app project ("kelbrin.json", else
// "kelbrin.app.json", else ".kelbrin/app.json") and the stack object that a
// deployment sends: the platform services the app needs (database, end-user
// login, checkout in credits, an app-scoped runtime API key), taken from the
// manifest's `stack` and changed by the deploy flags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/cli/frame/flags.h"
#include "internal/support/error.h"
#include "internal/support/json.h"

namespace orvanta::cli {

// The largest manifest file read.
inline constexpr std::size_t deployManifestMaxBytes = 4 * 1024 * 1024;

struct deployManifest {
  std::optional<JSON> object;  // every member, read or not; absent for no file or a null file
  std::string relativeName;    // the name found ("kelbrin.json", ".kelbrin/app.json"); empty: none
};

// The first of the three manifest files that exists under the project
// directory. A file that is not a JSON object (null counts as found and
// empty) fails with "%s is not valid JSON: %w"; any other read failure is
// returned unchanged.
Result<deployManifest> readDeployManifest(const std::string& projectDir);

// A member read as text: absent object or member, and null, give ""; a text
// gives itself trimmed; numbers, booleans, objects and lists their plain
// text form ("%v"), trimmed.
std::string deployManifestString(const JSON* object, std::string_view key);

// The member `key` of an object when it holds an object, else nullptr.
const JSON* deployManifestObject(const JSON* object, std::string_view key);

// An independent copy: nested objects copied recursively.
JSON cloneDeployMap(const JSON& object);

// The stack object of a deployment: a copy of the manifest's stack (when it
// is a non-empty object) changed by the words' stack flags; nothing when it
// ends up without members. Errors name the flag at fault.
Result<std::optional<JSON>> deployStackFromArgs(Args words, const JSON* manifestStack);

// One of the 15 auth mode words, trimmed and lower-cased.
bool validDeployAuthMode(std::string_view word);
// False for exactly lazy, manual, public, optional, login_button and
// public_with_login (trimmed, lower-cased); true for every other word.
bool deployAuthModeRequiresGate(std::string_view word);
// The `auth_required` value of a deployment from the stack's `auth` object.
bool deployAuthRequiredForStack(const JSON& auth);

}  // namespace orvanta::cli
